#pragma once
// A desktop window per program (SDL2), sized as the handheld's screen times a
// scale factor. The mouse is the stylus, the keyboard the hardware keys (F1 the
// OK key, F2 turns the screen sideways and back), text input goes through the
// desktop's input method. SDL runs on a thread of its own; input reaches the
// user-interface thread as posted tasks.
//
// The window bears the program's name, and it follows the program's place in
// the device session: in front it is shown and raised; behind, it leaves the
// front of the desktop, iconified where a window manager keeps icons, hidden
// where none runs (iconifying does nothing there).
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/display/Display.h"
#include "platform/ui/MessageQueue.h"

namespace platform::display {

class SdlDisplay : public Display {
 public:
  SdlDisplay(std::shared_ptr<ui::MessageQueue> uiQueue, int scale, std::string title);
  ~SdlDisplay() override;
  // False (with the reason) when no window could be opened.
  bool Start(std::string* error);
  void Stop();

  const char* Name() const override { return "sdl"; }
  void Present(const Bitmap& frame) override;
  bool Capture(Bitmap& out) override;
  void SetFront(bool front) override;

 private:
  void Run();
  // Wakes the SDL thread from its wait for events. On X the wake is an event
  // sent to the window; sent after the window has gone, it would be an X
  // error that ends the program: once the thread closes the window
  // (closing_), nothing is sent.
  void Wake();
  std::mutex wakeMutex_;
  bool closing_ = false;
  std::shared_ptr<ui::MessageQueue> uiQueue_;
  int scale_;
  std::string title_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool started_ = false;
  bool startOk_ = false;
  std::string startError_;
  bool stop_ = false;
  bool frameReady_ = false;
  Bitmap pending_;
  // Capture: requested by any thread, served by the SDL thread after a present.
  bool captureWanted_ = false;
  bool captureDone_ = false;
  bool captureOk_ = false;
  Bitmap captured_;
  unsigned presentCount_ = 0;
  // Where the program stands in the session; the window starts hidden and
  // follows once the session has a word (no front yet: still hidden).
  bool front_ = false;
};

}  // namespace platform::display
