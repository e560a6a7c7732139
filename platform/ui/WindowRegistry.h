#pragma once
// Process-wide table of live windows: handle -> object and owning queue, the
// order of top-level windows, and the hooks through which the device session
// shares top-level windows and posted messages with other programs.
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ui/MessageQueue.h"

namespace platform::ui {

class Window;

// What the device session provides; every member may be left empty, in which
// case windows stay local to this process.
struct SessionHooks {
  std::function<WindowHandle()> newHandle;  // unique across processes
  std::function<void(WindowHandle, const WString& cls, const WString& title)> topLevelCreated;
  std::function<void(WindowHandle, const WString& title)> topLevelRenamed;
  std::function<void(WindowHandle)> topLevelDestroyed;
  // Shown, or hidden (as a minimise when `minimised`).
  std::function<void(WindowHandle, bool visible, bool minimised)> topLevelShown;
  std::function<void(WindowHandle)> topLevelRaised;  // came to the front
  // Delivers a posted message to a window of another process.
  std::function<bool(const Message&)> postRemote;
  // Top-level windows of every process, for FindWindow: (handle, class, title).
  std::function<std::vector<std::tuple<WindowHandle, WString, WString>>()> listTopLevel;
  // Brings another process's window to the front or minimises it.
  std::function<bool(WindowHandle, bool minimise)> activateRemote;
  // Hands a key event (down, or up) to the window in front of the session,
  // whichever program owns it; false when no window is in front.
  std::function<bool(unsigned key, bool up)> keyToFront;
  // The session-wide id of a registered message name (0 on failure).
  std::function<std::uint32_t(const WString&)> registerMessage;
};

class WindowRegistry {
 public:
  static WindowRegistry& Instance();

  void SetSessionHooks(SessionHooks hooks);
  const SessionHooks& Hooks() const { return hooks_; }

  WindowHandle Add(Window* w, std::shared_ptr<MessageQueue> q);
  void Remove(WindowHandle h);

  // The object of a handle; only meaningful on the window's own thread.
  Window* Find(WindowHandle h) const;
  std::shared_ptr<MessageQueue> QueueOf(WindowHandle h) const;
  bool IsLocal(WindowHandle h) const;

  // Calls the window procedure when the handle is a live window of this process.
  LResult CallLocal(const Message& m, bool& found);

  // Top-level windows of this process, bottom first (the last one is on top).
  std::vector<WindowHandle> TopLevelOrder() const;
  void AddTopLevel(WindowHandle h);
  void RemoveTopLevel(WindowHandle h);
  void BringToTop(WindowHandle h);
  // Class and title of top-level windows, kept here so other threads may list them.
  void SetTopLevelInfo(WindowHandle h, const WString& cls, const WString& title);
  std::vector<std::pair<WString, WString>> TopLevelInfo(const std::vector<WindowHandle>& order) const;

  // Called by the device session when a message posted by another program arrives.
  bool DeliverRemote(const Message& m);

 private:
  WindowRegistry() = default;
  struct Entry {
    Window* window;
    std::shared_ptr<MessageQueue> queue;
    WString cls;
    WString title;
  };
  mutable std::mutex mutex_;
  std::unordered_map<WindowHandle, Entry> windows_;
  std::vector<WindowHandle> topLevels_;
  WindowHandle nextLocal_ = 0;
  SessionHooks hooks_;
};

}  // namespace platform::ui
