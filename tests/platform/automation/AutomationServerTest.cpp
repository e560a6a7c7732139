// The automation channel in this process, against a user-interface thread the
// test keeps busy: requests that time out, and input queued behind input.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "TestJson.h"
#include "platform/automation/AutomationServer.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Ui.h"

namespace platform::automation {
namespace {

using namespace std::chrono_literals;
using ui::WindowHandle;

constexpr int kFieldA = 1, kFieldB = 2;

// A user-interface thread with a window holding two fields, the focus in
// the first. Busy() gives it work that keeps it from reading its queue until
// Release(); at the end the fields' texts are kept for the checks.
class FormThread {
 public:
  FormThread() {
    // Shared: the promise must outlive its set_value, which may still run
    // when the waiting side returns.
    auto made = std::make_shared<std::promise<void>>();
    thread_ = std::thread([this, made] {
      ui::Window host;
      ui::Edit a, b;
      host.Create(u"Host", u"", ui::WS_VISIBLE, {0, 26, 240, 294}, nullptr, 0);
      a.Create(u"", ui::WS_VISIBLE | ui::WS_TABSTOP, {10, 10, 100, 30}, &host, kFieldA);
      b.Create(u"", ui::WS_VISIBLE | ui::WS_TABSTOP, {10, 50, 100, 70}, &host, kFieldB);
      ui::SetFocusWindow(a.Handle());
      host_ = host.Handle();
      queue_ = ui::MessageQueue::Current();
      made->set_value();
      ui::RunModalLoop([this] { return end_.load(); });
      textA_ = a.Text();
      textB_ = b.Text();
    });
    made->get_future().wait();
  }
  ~FormThread() { End(); }

  // Returns once the thread is busy.
  void Busy() {
    auto started = std::make_shared<std::promise<void>>();
    queue_->PostTask([this, started] {
      started->set_value();
      release_.get_future().wait();
    });
    started->get_future().wait();
  }
  void Release() {
    if (!released_.exchange(true)) release_.set_value();
  }
  // Ends the thread; the texts are readable afterwards.
  void End() {
    if (!thread_.joinable()) return;
    Release();
    end_ = true;
    ui::PostMessage(host_, ui::WM_NULL);
    thread_.join();
  }

  WindowHandle Host() const { return host_; }
  const std::shared_ptr<ui::MessageQueue>& Queue() const { return queue_; }
  const WString& TextA() const { return textA_; }
  const WString& TextB() const { return textB_; }

 private:
  WindowHandle host_ = 0;
  std::shared_ptr<ui::MessageQueue> queue_;
  std::promise<void> release_;
  std::atomic<bool> released_{false}, end_{false};
  WString textA_, textB_;
  std::thread thread_;
};

bool Ok(const std::string& reply) {
  return testjson::Parse(reply)["ok"].b;
}

// Waits (bounded) until the user-interface thread's queue holds n sent calls.
bool SentCallsWaiting(const ui::MessageQueue& q, size_t n) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (q.PendingSentCount() < n) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(AutomationServer, RequestsTimingOutWhileTheUiThreadIsBusyAreDroppedAndTheProgramGoesOn) {
  FormThread form;
  AutomationServer server(form.Queue(), nullptr, 100ms);
  form.Busy();
  // Each request gives up; none may run once the thread is free again (the
  // text would land in the field, the answer in a frame that is gone).
  for (const char* request : {"windows", "text late", "idle"}) {
    auto reply = testjson::Parse(server.Execute(request));
    EXPECT_FALSE(reply["ok"].b) << request;
    EXPECT_FALSE(reply["error"].s.empty()) << request;
  }
  form.Release();
  // Asked with a generous time-out: a loaded machine must not fail these.
  AutomationServer patient(form.Queue(), nullptr, 10s);
  EXPECT_TRUE(Ok(patient.Execute("idle")));
  auto windows = testjson::Parse(patient.Execute("windows"));
  ASSERT_TRUE(windows["ok"].b);
  EXPECT_EQ(windows["windows"][0]["handle"].Int(), static_cast<int>(form.Host()));
  form.End();
  EXPECT_EQ(form.TextA(), u"");
}

TEST(AutomationServer, TextRightAfterAClickLandsInTheClickedField) {
  FormThread form;
  AutomationServer server(form.Queue(), nullptr, 10s);
  // Both requests wait while the thread is busy, so the text request is
  // answered before the click's taps are handled.
  form.Busy();
  std::string clicked, typed;
  std::thread clicker(
      [&] { clicked = server.Execute("click " + std::to_string(form.Host()) + " " + std::to_string(kFieldB)); });
  ASSERT_TRUE(SentCallsWaiting(*form.Queue(), 1));
  std::thread typist([&] { typed = server.Execute("text hello"); });
  ASSERT_TRUE(SentCallsWaiting(*form.Queue(), 2));
  form.Release();
  clicker.join();
  typist.join();
  EXPECT_TRUE(Ok(clicked)) << clicked;
  EXPECT_TRUE(Ok(typed)) << typed;
  EXPECT_TRUE(Ok(server.Execute("key backspace")));
  EXPECT_TRUE(Ok(server.Execute("idle")));
  form.End();
  EXPECT_EQ(form.TextA(), u"");
  EXPECT_EQ(form.TextB(), u"hell");
}

}  // namespace
}  // namespace platform::automation
