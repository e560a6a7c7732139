#pragma once
// Drives an in-process dialog through a list of steps that a timer works
// through inside whatever modal loop is running (the dialog's own, a message
// box's, a child dialog's). A step returns true once it is done; one that
// stays undone past its deadline fails the test and calls `abort`, which
// should end the dialog so that the test goes on.
//
// Header-only, so that every test folder can use it without a link edit.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Ui.h"
#include "platform/ui/Window.h"

namespace testsupport {

struct Step {
  std::string name;
  std::function<bool()> run;  // true when the step is done
  std::chrono::milliseconds timeout{20000};
};

// Works through the steps on a timer; never takes the foreground.
class Stepper : public platform::ui::Window {
 public:
  Stepper(std::vector<Step> steps, std::function<void(const std::string&)> fail)
      : steps_(std::move(steps)), fail_(std::move(fail)) {
    Create(u"Stepper", u"", 0, {0, 0, 1, 1}, nullptr, 0);
  }
  void Start() {
    started_ = std::chrono::steady_clock::now();
    SetTimer(1, 20);
  }
  bool TakesForeground() const override { return false; }
  bool Finished() const { return next_ >= steps_.size(); }
  std::function<void()> abort;

 protected:
  void OnTimer(std::uintptr_t) override {
    if (busy_ || Finished()) return;
    busy_ = true;
    const Step& step = steps_[next_];
    if (step.run()) {
      ++next_;
      started_ = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - started_ > step.timeout) {
      fail_("step timed out: " + step.name);
      next_ = steps_.size();
      if (abort) abort();
    }
    if (Finished()) KillTimer(1);
    busy_ = false;
  }

 private:
  std::vector<Step> steps_;
  std::function<void(const std::string&)> fail_;
  size_t next_ = 0;
  bool busy_ = false;
  std::chrono::steady_clock::time_point started_;
};

// The text of a message box (its static text carries the id 0xFFFF).
inline platform::WString BoxText(platform::ui::Window& box) {
  platform::ui::Window* text = box.FindChild(0xFFFF);
  return text ? text->Text() : platform::WString();
}

// Presses a button of a box or dialog as a tap would, through its queue.
inline void Answer(platform::ui::Window& box, int id) {
  platform::ui::PostMessage(box.Handle(), platform::ui::WM_COMMAND,
                            platform::ui::MakeWParam(static_cast<unsigned>(id), 0), 0);
}

}  // namespace testsupport
