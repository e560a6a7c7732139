#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Ui.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {
namespace {

constexpr std::uint32_t WM_PING = WM_USER + 1;
constexpr std::uint32_t WM_STOP = WM_USER + 2;
constexpr std::uint32_t WM_FILL = WM_USER + 3;       // writes 42 through lParam, as WM_GETTEXT fills a buffer
constexpr std::uint32_t WM_SLOW_FILL = WM_USER + 4;  // the same after wParam ms of work

// Records the messages it gets.
class Recorder : public Window {
 public:
  std::vector<std::pair<std::uint32_t, WParam>> log;
  bool consumeKeys = false;
  std::atomic<int> fills{0};
  bool PreTranslateMessage(Message& m) override {
    if (m.id == WM_KEYDOWN) log.emplace_back(0xFFFF, Id());  // walk marker: who saw it
    return consumeKeys && m.id == WM_KEYDOWN;
  }

 protected:
  LResult WindowProc(std::uint32_t msg, WParam w, LParam l) override {
    if (msg == WM_PAINT || msg == WM_TIMER || msg == WM_PING || msg == WM_SIZE || msg == WM_KEYDOWN)
      log.emplace_back(msg, w);
    if (msg == WM_PAINT) Validate();
    if (msg == WM_PING) return static_cast<LResult>(w * 2);
    if (msg == WM_STOP) PostQuitMessage(static_cast<int>(w));
    if (msg == WM_SLOW_FILL) std::this_thread::sleep_for(std::chrono::milliseconds(w));
    if (msg == WM_FILL || msg == WM_SLOW_FILL) {
      ++fills;
      *reinterpret_cast<int*>(l) = 42;
      return 1;
    }
    return Window::WindowProc(msg, w, l);
  }
};

TEST(MessageQueue, SentBeforePostedThenPaintThenTimer) {
  Recorder w;
  ASSERT_TRUE(w.Create(u"Test", u"", WS_VISIBLE, {0, 0, 50, 50}, nullptr, 0));
  UpdateAllWindows();  // the first show's paint
  w.log.clear();
  w.SetTimer(7, 0);
  w.Invalidate();
  w.PostMessage(WM_PING, 1);
  w.PostMessage(WM_PING, 2);
  std::thread sender([h = w.Handle()] { SendMessage(h, WM_PING, 3); });
  auto q = MessageQueue::Current();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (q->PendingSentCount() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // The sender's call is handled inside GetMessage, before anything posted.
  Message m;
  ASSERT_TRUE(GetMessage(m));
  sender.join();
  DispatchMessage(m);
  for (int i = 0; i < 3 && PeekMessage(m); ++i) DispatchMessage(m);
  ASSERT_GE(w.log.size(), 5u);
  EXPECT_EQ(w.log[0], std::make_pair(WM_PING, WParam{3}));
  EXPECT_EQ(w.log[1], std::make_pair(WM_PING, WParam{1}));
  EXPECT_EQ(w.log[2], std::make_pair(WM_PING, WParam{2}));
  EXPECT_EQ(w.log[3].first, WM_PAINT);
  EXPECT_EQ(w.log[4], std::make_pair(WM_TIMER, WParam{7}));
  EXPECT_TRUE(w.KillTimer(7));
  EXPECT_FALSE(w.KillTimer(7));
}

// Opens a message box on WM_OPEN_BOX and reports, through a timer that can
// only fire inside the box's loop, that the box is running.
class BoxOpener : public Window {
 public:
  static constexpr std::uint32_t WM_OPEN_BOX = WM_USER + 9;
  std::promise<void> boxRunning;
  std::atomic<bool> boxOpen{false};
  std::vector<std::pair<WParam, bool>> pings;  // value, answered inside the box
  int boxResult = 0;
  bool done = false;

 protected:
  LResult WindowProc(std::uint32_t msg, WParam w, LParam l) override {
    switch (msg) {
      case WM_PING:
        pings.emplace_back(w, boxOpen.load());
        return static_cast<LResult>(w * 2);
      case WM_OPEN_BOX:
        SetTimer(1, 0);
        boxOpen = true;
        boxResult = MessageBox(this, u"wait", u"caption", MB_OK);
        boxOpen = false;
        done = true;
        return 0;
      case WM_TIMER:
        KillTimer(1);
        boxRunning.set_value();
        return 0;
      default:
        return Window::WindowProc(msg, w, l);
    }
  }
};

TEST(MessageQueue, CrossThreadSendIsAnsweredDuringModalLoopAndMessageBox) {
  BoxOpener target;
  ASSERT_TRUE(target.Create(u"Test", u"", WS_VISIBLE, {0, 0, 10, 10}, nullptr, 0));
  LResult first = 0, second = 0;
  std::thread worker([&, h = target.Handle()] {
    first = SendMessage(h, WM_PING, 21);
    PostMessage(h, BoxOpener::WM_OPEN_BOX);
    target.boxRunning.get_future().wait();
    second = SendMessage(h, WM_PING, 5);
    PostMessage(GetForegroundWindow(), WM_COMMAND, MakeWParam(IDOK, 0), 0);
  });
  RunModalLoop([&] { return target.done; });
  worker.join();
  EXPECT_EQ(first, 42);
  EXPECT_EQ(second, 10);
  ASSERT_EQ(target.pings.size(), 2u);
  EXPECT_FALSE(target.pings[0].second);
  EXPECT_TRUE(target.pings[1].second);  // answered while the box ran
  EXPECT_EQ(target.boxResult, IDOK);
}

TEST(MessageQueue, SendFailsWhenReceiverThreadEndsAndPostToDeadWindowFails) {
  std::promise<WindowHandle> made;
  std::promise<void> release;
  std::thread ui([&] {
    Recorder w;
    w.Create(u"Test", u"", 0, {0, 0, 10, 10}, nullptr, 0);
    made.set_value(w.Handle());
    release.get_future().wait();
    // The thread ends without handling the sent message.
  });
  WindowHandle h = made.get_future().get();
  auto queue = WindowRegistry::Instance().QueueOf(h);
  LResult r = 99;
  std::thread sender([&] { EXPECT_FALSE(SendMessageChecked(h, WM_PING, 1, 0, &r)); });
  // Released only once the call waits in the queue, so closing must fail it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (queue->PendingSentCount() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_EQ(queue->PendingSentCount(), 1u);
  release.set_value();
  ui.join();
  sender.join();
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(PostMessage(h, WM_PING));
  EXPECT_FALSE(SendMessageChecked(h, WM_PING, 1, 0, &r));
}

TEST(MessageQueue, SendWithTimeOutReturnsWhenReceiverIsBusy) {
  std::promise<WindowHandle> made;
  std::promise<void> release;
  std::thread ui([&] {
    Recorder w;
    w.Create(u"Test", u"", 0, {0, 0, 10, 10}, nullptr, 0);
    made.set_value(w.Handle());
    release.get_future().wait();  // busy: not reading its queue
    Message m;
    while (PeekMessage(m)) DispatchMessage(m);
  });
  WindowHandle h = made.get_future().get();
  LResult r = 0;
  EXPECT_FALSE(SendMessageChecked(h, WM_PING, 1, 0, &r, std::chrono::milliseconds(50)));
  release.set_value();
  ui.join();
}

// A user-interface thread with one window, busy (not reading its queue)
// until released, then answering until told to end.
class BusyUiThread {
 public:
  BusyUiThread() {
    auto made = std::make_shared<std::promise<void>>();  // outlives its set_value
    thread_ = std::thread([this, made] {
      Recorder window;
      window.Create(u"Test", u"", 0, {0, 0, 10, 10}, nullptr, 0);
      window_ = &window;
      queue_ = MessageQueue::Current();
      made->set_value();
      release_.get_future().wait();
      RunModalLoop([this] { return end_.load(); });
    });
    made->get_future().wait();
  }
  ~BusyUiThread() {
    Release();
    end_ = true;
    PostMessage(Handle(), WM_NULL);
    thread_.join();
  }
  void Release() {
    if (!released_.exchange(true)) release_.set_value();
  }
  WindowHandle Handle() const { return window_->Handle(); }
  const std::shared_ptr<MessageQueue>& Queue() const { return queue_; }
  int Fills() const { return window_->fills; }

 private:
  Recorder* window_ = nullptr;  // lives as long as the thread
  std::shared_ptr<MessageQueue> queue_;
  std::promise<void> release_;
  std::atomic<bool> released_{false}, end_{false};
  std::thread thread_;
};

// Each gives up after 50 ms on a call that would write into its own frame
// (a task's captured local, a buffer passed in lParam); the frame is gone
// when the call could run.
[[gnu::noinline]] bool TimedOutTask(const BusyUiThread& ui, const std::shared_ptr<std::atomic<int>>& runs) {
  int slot = 0;
  return RunOnQueueThread(
      ui.Queue(),
      [&slot, runs]() -> LResult {
        ++*runs;
        slot = 42;
        return slot;
      },
      nullptr, std::chrono::milliseconds(50));
}

[[gnu::noinline]] bool TimedOutMessage(const BusyUiThread& ui) {
  int slot = 0;
  LResult r = 0;
  return SendMessageChecked(ui.Handle(), WM_FILL, 0, reinterpret_cast<LParam>(&slot), &r,
                            std::chrono::milliseconds(50));
}

TEST(MessageQueue, CallGivenUpAtItsTimeOutNeverRunsWhenTheBusyThreadGetsToIt) {
  BusyUiThread ui;
  auto runs = std::make_shared<std::atomic<int>>(0);
  std::thread sender([&] {
    EXPECT_FALSE(TimedOutTask(ui, runs));
    EXPECT_FALSE(TimedOutMessage(ui));
  });
  sender.join();
  EXPECT_EQ(ui.Queue()->PendingSentCount(), 0u);  // withdrawn, not left behind
  ui.Release();
  // Answered in turn after anything sent before it.
  int slot = 0;
  LResult r = 0;
  std::thread([&] {
    EXPECT_TRUE(SendMessageChecked(ui.Handle(), WM_FILL, 0, reinterpret_cast<LParam>(&slot), &r));
  }).join();
  EXPECT_EQ(slot, 42);
  EXPECT_EQ(*runs, 0);
  EXPECT_EQ(ui.Fills(), 1);
}

TEST(MessageQueue, CallRunningWhenItsTimeOutPassesIsWaitedFor) {
  BusyUiThread ui;
  ui.Release();
  int slot = 0;
  LResult r = 0;
  std::thread([&] {
    // The call begins well within its second and works a second and a half;
    // begun, it may use the sender's buffer, so the sender stays to its end.
    EXPECT_TRUE(SendMessageChecked(ui.Handle(), WM_SLOW_FILL, 1500, reinterpret_cast<LParam>(&slot), &r,
                                   std::chrono::milliseconds(1000)));
  }).join();
  EXPECT_EQ(slot, 42);
  EXPECT_EQ(r, 1);
}

TEST(MessageQueue, PostsAreBoundedAndOtherProgramsCannotCrowdOutOurOwn) {
  Recorder w;
  ASSERT_TRUE(w.Create(u"Test", u"", 0, {0, 0, 10, 10}, nullptr, 0));
  auto q = MessageQueue::Current();
  auto& reg = WindowRegistry::Instance();
  MessageQueue::AcceptFromOtherPrograms(WM_PING);
  Message m;
  while (PeekMessage(m)) {
  }
  // A flood of messages from other programs while the thread is busy.
  size_t remote = 0;
  for (size_t i = 0; i < 3 * MessageQueue::kMaxRemotePosted; ++i)
    remote += reg.DeliverRemote({w.Handle(), WM_PING, i, 0});
  EXPECT_EQ(remote, MessageQueue::kMaxRemotePosted);
  // This program's own posts still go in, up to the queue's bound.
  size_t own = 0;
  for (size_t i = 0; i < MessageQueue::kMaxPosted; ++i) own += w.PostMessage(WM_PING, i);
  EXPECT_EQ(own, MessageQueue::kMaxPosted - MessageQueue::kMaxRemotePosted);
  EXPECT_FALSE(q->PostTask([] {}));
  EXPECT_EQ(q->PendingPostedCount(), MessageQueue::kMaxPosted);
  // Everything taken in is handled, in order; then there is room again.
  size_t handled = 0;
  while (PeekMessage(m)) {
    if (m.id != WM_PING) continue;
    EXPECT_EQ(m.wParam, handled < remote ? handled : handled - remote);
    ++handled;
  }
  EXPECT_EQ(handled, remote + own);
  EXPECT_TRUE(reg.DeliverRemote({w.Handle(), WM_PING, 1, 0}));
  EXPECT_TRUE(w.PostMessage(WM_PING, 2));
}

TEST(MessageQueue, AnotherProgramReachesAWindowOnlyWithTheMessagesItAccepts) {
  // Once listening, logs every message that reaches the window and acts on
  // none (their parameters are bogus).
  struct Logger : Window {
    bool listening = false;
    std::vector<std::uint32_t> seen;
    LResult WindowProc(std::uint32_t msg, WParam w, LParam l) override {
      if (!listening || msg == WM_PAINT || msg == WM_TIMER) return Window::WindowProc(msg, w, l);
      seen.push_back(msg);
      return 0;
    }
  } w;
  ASSERT_TRUE(w.Create(u"Test", u"", 0, {0, 0, 10, 10}, nullptr, 0));
  auto& reg = WindowRegistry::Instance();
  Message m;
  while (PeekMessage(m)) {
  }
  w.listening = true;
  constexpr std::uint32_t kLink = 0xC0DE;  // a registered id the programs exchange
  struct Case {
    const char* what;
    std::uint32_t id;
    WParam wParam;
    LParam lParam;
  } forged[] = {
      {"a command", WM_COMMAND, 1020, 0},
      {"a notification with a bogus pointer", WM_NOTIFY, 7, 0x1234},
      {"a private message with a bogus pointer", WM_USER + 1001, 0xDEAD0000, 0},
      {"a registered id nobody declared", 0xC0DF, 2, 0},
      {"a key", WM_KEYDOWN, VK_RETURN, 0},
      {"a close", WM_CLOSE, 0, 0},
  };
  for (const auto& c : forged) {
    EXPECT_TRUE(reg.DeliverRemote({w.Handle(), c.id, c.wParam, c.lParam})) << c.what;
    while (PeekMessage(m)) TranslateAndDispatch(m);
    EXPECT_TRUE(w.seen.empty()) << c.what << " from another program reached the window";
    // The same from this program's own threads still arrives.
    ASSERT_TRUE(w.PostMessage(c.id, c.wParam, c.lParam)) << c.what;
    while (PeekMessage(m)) TranslateAndDispatch(m);
    EXPECT_EQ(w.seen, std::vector<std::uint32_t>{c.id}) << c.what;
    w.seen.clear();
  }
  // A message waiting in the queue is judged when its turn comes: the id
  // declared after it arrived (a window that declares its link while it
  // starts) lets it through.
  EXPECT_TRUE(reg.DeliverRemote({w.Handle(), kLink, 2, 0}));
  MessageQueue::AcceptFromOtherPrograms(kLink);
  while (PeekMessage(m)) TranslateAndDispatch(m);
  EXPECT_EQ(w.seen, std::vector<std::uint32_t>{kLink});
}

TEST(MessageQueue, PreTranslateWalksFromTargetUpAndCanConsume) {
  Recorder top, middle, leaf;
  top.Create(u"Test", u"", WS_VISIBLE, {0, 0, 100, 100}, nullptr, 1);
  middle.Create(u"Test", u"", WS_VISIBLE, {0, 0, 50, 50}, &top, 2);
  leaf.Create(u"Test", u"", WS_VISIBLE, {0, 0, 20, 20}, &middle, 3);
  for (Recorder* r : {&top, &middle, &leaf}) r->log.clear();
  Message m{leaf.Handle(), WM_KEYDOWN, VK_DOWN, 0};
  TranslateAndDispatch(m);
  // Leaf, middle, top saw it in that order, then the leaf handled it.
  ASSERT_EQ(leaf.log.size(), 2u);
  EXPECT_EQ(leaf.log[0].first, 0xFFFFu);
  EXPECT_EQ(leaf.log[1].first, WM_KEYDOWN);
  EXPECT_EQ(middle.log.size(), 1u);
  EXPECT_EQ(top.log.size(), 1u);

  leaf.log.clear();
  middle.log.clear();
  top.log.clear();
  middle.consumeKeys = true;
  TranslateAndDispatch(m);
  EXPECT_EQ(leaf.log.size(), 1u);  // walk marker only: not dispatched
  EXPECT_EQ(middle.log.size(), 1u);
  EXPECT_TRUE(top.log.empty());
}

TEST(MessageQueue, SizeOnFirstShowAndEveryChangeAndInvalidateFromAnotherThread) {
  Recorder w;
  w.Create(u"Test", u"", 0, {0, 0, 30, 40}, nullptr, 0);
  EXPECT_TRUE(w.log.empty());
  w.Show(true);
  ASSERT_EQ(w.log.size(), 1u);
  EXPECT_EQ(w.log[0].first, WM_SIZE);
  w.Move({0, 0, 30, 40});  // same size: nothing
  w.Move({5, 5, 35, 45});  // moved only: nothing
  w.Move({0, 0, 60, 40});
  EXPECT_EQ(w.log.size(), 2u);
  UpdateAllWindows();
  w.log.clear();
  std::thread([h = w.Handle()] { InvalidateWindow(h); }).join();
  UpdateAllWindows();
  ASSERT_EQ(w.log.size(), 1u);
  EXPECT_EQ(w.log[0].first, WM_PAINT);
}

// A change that lies outside the window (a list row scrolled out of view)
// asks for no paint; one across its edge asks for the part inside only.
TEST(MessageQueue, InvalidatingOutsideTheClientAreaMarksNothing) {
  Recorder w;
  w.Create(u"Test", u"", WS_VISIBLE, {0, 0, 30, 40}, nullptr, 0);
  UpdateAllWindows();
  const struct {
    Rect asked;
    Rect marked;
  } cases[] = {
      {{0, 50, 30, 70}, {}},
      {{-20, 0, -1, 10}, {}},
      {{10, 30, 50, 60}, {10, 30, 30, 40}},
      {{5, 5, 10, 10}, {5, 5, 10, 10}},
  };
  for (const auto& c : cases) {
    w.log.clear();
    w.Invalidate(&c.asked);
    EXPECT_EQ(w.UpdateRect(), c.marked) << c.asked.left << "," << c.asked.top;
    UpdateAllWindows();
    EXPECT_EQ(w.log.size(), c.marked.IsEmpty() ? 0u : 1u);
  }
}

// A window whose changes come faster than it should be drawn (the quote
// list under a stream of pushes) is painted at most once per interval: a
// change soon after a paint waits for the thread's next wake-up after the
// interval, or wakes it by the interval's end, never later and never in a
// busy loop; other windows and explicit paints are not held.
TEST(MessageQueue, APacedWindowIsPaintedAtMostOncePerIntervalYetNeverLater) {
  using Clock = std::chrono::steady_clock;
  auto q = MessageQueue::Current();
  Recorder paced, plain;
  ASSERT_TRUE(paced.Create(u"Paced", u"", WS_VISIBLE, {0, 0, 30, 40}, nullptr, 0));
  ASSERT_TRUE(plain.Create(u"Plain", u"", WS_VISIBLE, {40, 0, 70, 40}, nullptr, 0));
  UpdateAllWindows();
  auto paintsOf = [](Recorder& w) {
    int n = 0;
    for (auto& e : w.log) n += e.first == WM_PAINT;
    w.log.clear();
    return n;
  };
  auto drain = [] {
    Message m;
    for (int i = 0; i < 100 && PeekMessage(m); ++i) DispatchMessage(m);
  };
  paintsOf(paced);
  paintsOf(plain);

  // Held: the first paint is not held back, the next change is; a message
  // and another window's paint pass it, UpdateAllWindows paints it.
  paced.SetPaintInterval(60000);
  paced.Invalidate();
  drain();
  EXPECT_EQ(paintsOf(paced), 1);
  paced.Invalidate();
  plain.Invalidate();
  paced.PostMessage(WM_PING, 5);
  drain();
  EXPECT_EQ(paintsOf(plain), 1);
  EXPECT_EQ(paintsOf(paced), 0);
  EXPECT_TRUE(q->HasPendingPaint());
  UpdateAllWindows();
  EXPECT_EQ(paintsOf(paced), 1);

  // Due once the interval has passed since the last paint: handed out at
  // the next look, without waiting.
  paced.SetPaintInterval(50);
  paced.Invalidate();
  drain();
  paintsOf(paced);
  paced.Invalidate();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const Clock::time_point beforeLastPaint = Clock::now();
  drain();
  EXPECT_EQ(paintsOf(paced), 1);

  // With nothing else to do the thread wakes for it by the interval's end,
  // calling its idle hook a few times, not in a loop; also when the interval
  // grows while the paint is held. A ping after 10 s bounds the wait should
  // the paint never come.
  Clock::time_point lastPainted = beforeLastPaint;
  for (bool grow : {false, true}) {
    SCOPED_TRACE(grow ? "interval grown while held" : "interval kept");
    int idleCalls = 0;
    q->SetIdleHook([&] { ++idleCalls; });
    paced.Invalidate();
    if (grow) paced.SetPaintInterval(60000);
    std::promise<void> got;
    std::thread watchdog([h = paced.Handle(), f = got.get_future()] {
      if (f.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) PostMessage(h, WM_PING, 9);
    });
    Message m;
    const bool gotOne = GetMessage(m);
    const auto sinceLastPaint = Clock::now() - lastPainted;
    lastPainted = Clock::now();
    got.set_value();
    watchdog.join();
    q->SetIdleHook(nullptr);
    ASSERT_TRUE(gotOne);
    EXPECT_EQ(m.id, WM_PAINT);
    EXPECT_EQ(m.window, paced.Handle());
    EXPECT_GE(sinceLastPaint, std::chrono::milliseconds(50));
    EXPECT_LT(idleCalls, 10);
    DispatchMessage(m);
    drain();
  }

  // Without an interval a change is painted at once again.
  paced.SetPaintInterval(0);
  paintsOf(paced);
  paced.Invalidate();
  drain();
  paced.Invalidate();
  drain();
  EXPECT_EQ(paintsOf(paced), 2);
}

TEST(MessageQueue, QuitEndsNestedLoopsAndIsPostedAgainForTheOuterOne) {
  Recorder w;
  w.Create(u"Test", u"", 0, {0, 0, 10, 10}, nullptr, 0);
  w.PostMessage(WM_STOP, 3);
  EXPECT_FALSE(RunModalLoop([] { return false; }));
  EXPECT_EQ(RunMessageLoop(), 3);
}

TEST(MessageQueue, MinimiseFromAnotherThreadAndBringBack) {
  Recorder w;
  w.Create(u"Test", u"", WS_VISIBLE, {0, 0, 10, 10}, nullptr, 0);
  EXPECT_EQ(GetForegroundWindow(), w.Handle());
  std::thread([h = w.Handle()] { EXPECT_TRUE(MinimizeWindow(h)); }).join();
  Message m;
  while (PeekMessage(m)) TranslateAndDispatch(m);
  EXPECT_FALSE(w.IsVisible());
  EXPECT_NE(GetForegroundWindow(), w.Handle());
  EXPECT_TRUE(SetForegroundWindow(w.Handle()));
  EXPECT_TRUE(w.IsVisible());
  EXPECT_EQ(GetForegroundWindow(), w.Handle());
  EXPECT_FALSE(MinimizeWindow(0x7FFFFFF0));  // no such window, no session
}

TEST(MessageQueue, RegisteredMessagesAreStableAndDistinct) {
  auto a = RegisterWindowMessage(u"CommMessage");
  EXPECT_GE(a, kFirstRegisteredMessage);
  EXPECT_EQ(RegisterWindowMessage(u"CommMessage"), a);
  EXPECT_NE(RegisterWindowMessage(u"Other"), a);
  EXPECT_EQ(RegisterWindowMessage(u""), 0u);
}

}  // namespace
}  // namespace platform::ui
