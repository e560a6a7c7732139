/*
 * Maps window handles to their objects and owning queues under one mutex, and keeps this process's
 * top-level windows bottom to top with their class and title. Handles come from the session hook
 * when one is set, and otherwise from a local counter. Calls into windows, queues and hooks run
 * after the lock is released.
 */
#include "platform/ui/WindowRegistry.h"

#include <unistd.h>

#include <algorithm>

#include "platform/ui/Window.h"

namespace platform::ui {

// A function-local static, built on the first call; C++ makes that first construction thread-safe.
WindowRegistry& WindowRegistry::Instance() {
  static WindowRegistry registry;
  return registry;
}

void WindowRegistry::SetSessionHooks(SessionHooks hooks) {
  std::lock_guard lock(mutex_);
  hooks_ = std::move(hooks);
}

WindowHandle WindowRegistry::Add(Window* w, std::shared_ptr<MessageQueue> q) {
  WindowHandle h = 0;
  std::function<WindowHandle()> source;
  {
    std::lock_guard lock(mutex_);
    // The hook is copied under the lock and called after it is released, so a hook that calls back
    // into the registry cannot deadlock on mutex_.
    source = hooks_.newHandle;
  }
  if (source) h = source();
  std::lock_guard lock(mutex_);
  // A zero or already used handle falls back to the local counter; e.g. pid 0x12345 masks to
  // 0x2345, the counter starts at 0x23450010 and the first handle is 0x23450011, and the loop
  // skips 0 and any handle in use.
  if (h == 0 || windows_.count(h)) {
    // Without a device session: handles from this process only, tagged with
    // the process id so that two test programs rarely collide.
    if (nextLocal_ == 0) nextLocal_ = (static_cast<WindowHandle>(getpid() & 0x3FFF) << 16) | 0x10;
    do {
      h = ++nextLocal_;
    } while (h == 0 || windows_.count(h));
  }
  windows_[h] = Entry{w, std::move(q), {}, {}};
  return h;
}

void WindowRegistry::Remove(WindowHandle h) {
  std::shared_ptr<MessageQueue> q;
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(h);
    if (it == windows_.end()) return;
    q = it->second.queue;
    windows_.erase(it);
    topLevels_.erase(std::remove(topLevels_.begin(), topLevels_.end(), h), topLevels_.end());
  }
  // Forget runs after the entry is erased and outside the registry lock, so Find already returns
  // null for h.
  if (q) q->Forget(h);
}

Window* WindowRegistry::Find(WindowHandle h) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(h);
  return it == windows_.end() ? nullptr : it->second.window;
}

std::shared_ptr<MessageQueue> WindowRegistry::QueueOf(WindowHandle h) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(h);
  return it == windows_.end() ? nullptr : it->second.queue;
}

bool WindowRegistry::IsLocal(WindowHandle h) const {
  std::lock_guard lock(mutex_);
  return windows_.count(h) != 0;
}

// Find releases the lock before HandleMessage runs, so the window procedure may call back into the
// registry; an unknown handle sets found false and returns 0.
LResult WindowRegistry::CallLocal(const Message& m, bool& found) {
  Window* w = Find(m.window);
  found = w != nullptr;
  if (!w) return 0;
  return w->HandleMessage(m.id, m.wParam, m.lParam);
}

std::vector<WindowHandle> WindowRegistry::TopLevelOrder() const {
  std::lock_guard lock(mutex_);
  return topLevels_;
}

void WindowRegistry::AddTopLevel(WindowHandle h) {
  std::lock_guard lock(mutex_);
  topLevels_.push_back(h);
}

void WindowRegistry::RemoveTopLevel(WindowHandle h) {
  std::lock_guard lock(mutex_);
  topLevels_.erase(std::remove(topLevels_.begin(), topLevels_.end(), h), topLevels_.end());
}

// Only a handle already listed moves; e.g. [a, b, c] with a becomes [b, c, a], a on top.
void WindowRegistry::BringToTop(WindowHandle h) {
  std::lock_guard lock(mutex_);
  auto it = std::find(topLevels_.begin(), topLevels_.end(), h);
  if (it == topLevels_.end()) return;
  topLevels_.erase(it);
  topLevels_.push_back(h);
}

void WindowRegistry::SetTopLevelInfo(WindowHandle h, const WString& cls, const WString& title) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(h);
  if (it == windows_.end()) return;
  it->second.cls = cls;
  it->second.title = title;
}

std::vector<std::pair<WString, WString>> WindowRegistry::TopLevelInfo(const std::vector<WindowHandle>& order) const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<WString, WString>> out;
  for (auto h : order) {
    auto it = windows_.find(h);
    // An unknown handle yields an empty pair, so out stays aligned with order index for index.
    if (it == windows_.end()) {
      out.emplace_back();
    } else {
      out.emplace_back(it->second.cls, it->second.title);
    }
  }
  return out;
}

bool WindowRegistry::DeliverRemote(const Message& m) {
  auto q = QueueOf(m.window);
  return q && q->PostRemote(m);
}

}  // namespace platform::ui
