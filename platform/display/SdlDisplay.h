#pragma once
// A desktop window per program (SDL2), sized as the handheld's screen times a
// scale factor. The mouse is the stylus, the keyboard the hardware keys (F1 the
// OK key, F2 turns the screen sideways and back), text input goes through the
// desktop's input method. SDL runs on a thread of its own; input reaches the
// user-interface thread as posted tasks.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/display/Display.h"
#include "platform/ui/MessageQueue.h"

namespace platform::display {

class SdlDisplay : public Display {
 public:
  SdlDisplay(std::shared_ptr<ui::MessageQueue> uiQueue, int scale);
  ~SdlDisplay() override;
  // False (with the reason) when no window could be opened.
  bool Start(std::string* error);
  void Stop();

  const char* Name() const override { return "sdl"; }
  void Present(const Bitmap& frame) override;
  bool Capture(Bitmap& out) override;

 private:
  void Run();
  // Wakes the SDL thread from its wait for events.
  static void Wake();
  std::shared_ptr<ui::MessageQueue> uiQueue_;
  int scale_;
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
};

}  // namespace platform::display
