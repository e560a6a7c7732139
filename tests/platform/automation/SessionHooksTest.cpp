// What the device shell tells the device session of a program's windows, and
// what reaches the program from there.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/DeviceShell.h"
#include "platform/device/WindowRegistry.h"
#include "platform/ui/Input.h"
#include "platform/ui/Ui.h"
#include "platform/ui/Window.h"

namespace platform {
namespace {

// Records the keys it gets.
class KeyRecorder : public ui::Window {
 public:
  std::vector<ui::WParam> keys;

 protected:
  ui::LResult WindowProc(std::uint32_t msg, ui::WParam w, ui::LParam l) override {
    if (msg == ui::WM_KEYDOWN) keys.push_back(w);
    return Window::WindowProc(msg, w, l);
  }
};

// This thread is a program's user-interface thread under the device shell,
// headless, in the session of this test program (AutomationTest.cpp).
class SessionHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* display = std::getenv("DEVICE_DISPLAY")) display_ = display;
    ::setenv("DEVICE_DISPLAY", "headless", 1);
    std::string error;
    ASSERT_TRUE(DeviceShell::Start("hooks", &error)) << error;
  }
  void TearDown() override {
    DeviceShell::Stop();
    if (display_) {
      ::setenv("DEVICE_DISPLAY", display_->c_str(), 1);
    } else {
      ::unsetenv("DEVICE_DISPLAY");
    }
  }
  // Handles this thread's messages until `done` or a generous time-out.
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ui::Message m;
      while (ui::PeekMessage(m)) ui::DispatchMessage(m);
      ::poll(nullptr, 0, 5);
    }
    return true;
  }
  // Visible and minimised, as the session lists the window.
  static std::optional<std::pair<bool, bool>> Listed(ui::WindowHandle h) {
    const auto e = WindowRegistry::Instance().Find(h);
    return e ? std::optional(std::make_pair(e->visible, e->minimised)) : std::nullopt;
  }
  std::optional<std::string> display_;
};

// The window the program behind is asked to bring back, when the one in
// front goes, is its minimised one: a window merely hidden (a helper, a
// dialog between two uses) is not listed as minimised.
TEST_F(SessionHooks, OnlyAMinimisedWindowIsListedAsMinimisedNotOneMerelyHidden) {
  // Another window of the program shows throughout, so that no change here
  // is kept back as a step between two windows.
  ui::Window shown;
  ASSERT_TRUE(shown.Create(u"Dialog", u"Main", ui::WS_VISIBLE, {0, 0, 100, 100}, nullptr, 0));
  ui::Window w;
  ASSERT_TRUE(w.Create(u"Dialog", u"Order", ui::WS_VISIBLE, {0, 0, 100, 100}, nullptr, 0));
  using State = std::optional<std::pair<bool, bool>>;
  EXPECT_EQ(Listed(w.Handle()), State({true, false}));
  w.Show(false);
  EXPECT_EQ(Listed(w.Handle()), State({false, false}));
  w.Show(true);
  ASSERT_TRUE(ui::MinimizeWindow(w.Handle()));
  EXPECT_EQ(Listed(w.Handle()), State({false, true}));
  w.Show(true);
  EXPECT_EQ(Listed(w.Handle()), State({true, false}));
  // Minimised at another program's request.
  WindowRegistry other(DeviceShell::SessionDirectory());
  ASSERT_TRUE(other.RequestActivation(w.Handle(), true));
  EXPECT_TRUE(PumpUntil([&] { return Listed(w.Handle()) == State({false, true}); }));
}

// Another program sends a key to the window in front while this program
// goes from one window to the next (the first closed, the next not yet
// shown): the key reaches the next window.
TEST_F(SessionHooks, AKeySentToAWindowThatClosedOnTheWayToTheNextReachesTheNext) {
  WindowRegistry other(DeviceShell::SessionDirectory());
  auto first = std::make_unique<ui::Window>();
  ASSERT_TRUE(first->Create(u"Dialog", u"Sign in", ui::WS_VISIBLE, {0, 0, 100, 100}, nullptr, 0));
  const ui::WindowHandle closed = first->Handle();
  first.reset();
  const auto front = other.FrontWindow();
  ASSERT_TRUE(front && front->handle == closed);
  ASSERT_TRUE(other.RequestKey(closed, ui::VK_RETURN, false));
  KeyRecorder next;
  ASSERT_TRUE(next.Create(u"Dialog", u"Main", ui::WS_VISIBLE, {0, 0, 100, 100}, nullptr, 0));
  EXPECT_TRUE(PumpUntil([&] { return !next.keys.empty(); })) << "the key was lost";
  EXPECT_EQ(next.keys, std::vector<ui::WParam>{ui::VK_RETURN});
}

}  // namespace
}  // namespace platform
