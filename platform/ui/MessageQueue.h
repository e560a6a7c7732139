#pragma once
// The message queue of one user-interface thread: posted messages, messages
// sent from other threads (handled before anything posted), pending paints and
// timers. Any thread may post or send to it; only its own thread reads it.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Condition.h"
#include "platform/ui/UiTypes.h"

namespace platform::ui {

struct Message {
  WindowHandle window = 0;
  std::uint32_t id = 0;
  WParam wParam = 0;
  LParam lParam = 0;
};

class MessageQueue;

// A message sent from another thread, or a task to run on the queue's thread.
// The receiving thread runs it only while its sender still waits: a sender
// that gives up withdraws the call first (see MessageQueue::Send).
struct SentCall {
  Message message;
  std::function<LResult()> task;  // used instead of the message when set
  LResult result = 0;
  bool done = false;
  bool failed = false;
  std::shared_ptr<MessageQueue> replyTo;  // the sender's queue, woken when done
  std::mutex mutex;                       // used when replyTo is empty
  std::condition_variable cv;
};

class MessageQueue : public std::enable_shared_from_this<MessageQueue> {
 public:
  using Clock = std::chrono::steady_clock;

  // The queue of the calling thread, created on first use.
  static std::shared_ptr<MessageQueue> Current();
  // The calling thread's queue when it has one.
  static std::shared_ptr<MessageQueue> CurrentIfAny();

  MessageQueue();
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  std::thread::id Owner() const { return owner_; }
  bool IsClosed() const;

  // Posted entries waiting at most: a thread or program that posts faster
  // than this thread reads is refused beyond it, so outside input cannot
  // grow the queue without bound.
  static constexpr size_t kMaxPosted = 10000;
  // Messages from other programs waiting at most: a flood of them (forged
  // datagrams in the device session) cannot crowd out this program's own.
  static constexpr size_t kMaxRemotePosted = 1000;

  // False when the queue is closed or full.
  bool Post(const Message& m);
  // The same for a message posted by another program. It is handed out only
  // when its id is one the programs accept from each other (below); any
  // other is dropped when its turn comes, so another program of the session
  // cannot make a window act on a command, a notification or a pointer it
  // never sent itself.
  bool PostRemote(const Message& m);
  // Adds a message id that this process takes from other programs (the
  // programs' own link messages); a process declares them as it starts
  // talking to its peers. Every other message from another program is dropped.
  static void AcceptFromOtherPrograms(std::uint32_t id);
  static bool AcceptsFromOtherPrograms(std::uint32_t id);
  // Runs fn on the queue's thread in turn with posted messages (input events
  // from the display or the automation channel).
  bool PostTask(std::function<void()> fn);
  // Queued input whose window is chosen when it is taken, as a keyboard's
  // keys go to the window focused when they are read, not when they were
  // typed. At its turn next(out) is called on the queue's thread: true with a
  // message in out (dropped when its window is 0, nobody takes it now), and
  // called again for the next one; false when it has no more.
  bool PostInput(std::function<bool(Message& out)> next);
  // Called on the queue's thread each time it is about to wait for input.
  void SetIdleHook(std::function<void()> hook);
  void PostQuit(int code);

  // Runs the call on the queue's thread and waits for it. Returns false when
  // the queue closes first or the time-out (if any) elapses. A call given up
  // at the time-out never runs; one the receiver has already begun is waited
  // for to its end (it may use the sender's data), so a time-out only cuts
  // the wait for a busy thread, never a running call.
  bool Send(const std::shared_ptr<SentCall>& call, std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));

  // Blocks until a message is available; false on WM_QUIT (code in wParam).
  // Sent calls are handled inside, as they arrive.
  bool Get(Message& out);
  // Non-blocking: true when a message was taken.
  bool Peek(Message& out);
  // Handles the sent calls waiting now; true when there was one.
  bool HandleSentCalls();

  // Paint bookkeeping (callable from any thread).
  void Invalidate(WindowHandle w, const Rect& r);
  void Validate(WindowHandle w);
  Rect UpdateRect(WindowHandle w) const;
  bool HasPendingPaint() const;
  // The next window waiting for WM_PAINT, without touching other messages.
  bool PeekPaint(Message& out);
  size_t PendingSentCount() const;
  size_t PendingPostedCount() const;
  void Forget(WindowHandle w);  // drops paints and timers of a destroyed window
  // Paints the window at most once per `ms` (0: as soon as the queue is
  // empty, the default). What is invalidated sooner after its last paint
  // waits for a later moment the thread is awake anyway, and at most `ms`:
  // a window changed on every wake-up is painted on every other one instead
  // of each time, and the thread never wakes early just to paint it.
  // PeekPaint (and so UpdateAllWindows) and Window::Update still paint at once.
  void SetPaintInterval(WindowHandle w, unsigned ms);

  // Timers of windows of this queue.
  void SetTimer(WindowHandle w, std::uintptr_t id, unsigned ms);
  bool KillTimer(WindowHandle w, std::uintptr_t id);

  // Waits until the thread waits for input with nothing posted, sent or to paint.
  bool WaitIdle(std::chrono::milliseconds timeout);

  // Fails every pending and future sent call; posted messages are dropped.
  void Close();

 private:
  struct Timer {
    WindowHandle window;
    std::uintptr_t id;
    unsigned interval;
    Clock::time_point due;
  };
  struct PaintPace {
    std::chrono::milliseconds interval{0};
    Clock::time_point lastPaint{};
    Clock::time_point latest{};  // a held paint is handed out by then
  };
  struct Posted {
    Message message;
    std::function<void()> task;
    std::function<bool(Message&)> input;
    bool remote = false;
  };
  bool Enqueue(Posted p);
  bool TakeLocked(Message& out, std::unique_lock<std::mutex>& lock, bool& handledSent);
  // The first window waiting for a paint (with `paced`, the first whose
  // paint is due now), moved to the back of the order so that one window
  // that never validates cannot starve the others.
  bool TakePaintLocked(Message& out, bool paced);
  bool PaintDueLocked(WindowHandle w, Clock::time_point now) const;
  bool AnyPaintDueLocked() const;
  // When the first held paint is to be handed out (max() when none is held).
  Clock::time_point HeldPaintDeadlineLocked() const;
  // Waits for the call's completion, until the deadline when one is given
  // (handling calls sent to this thread meanwhile); true when it completed.
  static bool AwaitReply(const std::shared_ptr<SentCall>& call, const std::shared_ptr<MessageQueue>& mine,
                         const Clock::time_point* deadline);
  // Takes a call out of the queue before it runs; false when it has begun.
  bool Withdraw(const std::shared_ptr<SentCall>& call);
  void Complete(const std::shared_ptr<SentCall>& call, LResult result, bool failed);
  void Execute(const std::shared_ptr<SentCall>& call);

  std::thread::id owner_;
  mutable std::mutex mutex_;
  Condition cv_;
  std::deque<Posted> posted_;
  size_t remotePosted_ = 0;  // entries of posted_ from other programs
  std::function<void()> idleHook_;
  std::deque<std::shared_ptr<SentCall>> sent_;
  std::vector<WindowHandle> paintOrder_;
  std::map<WindowHandle, Rect> updateRects_;
  std::map<WindowHandle, PaintPace> paces_;
  std::vector<Timer> timers_;
  bool quit_ = false;
  int quitCode_ = 0;
  bool closed_ = false;
  bool waiting_ = false;
  int inSent_ = 0;
};

// Dispatches a message to its window on the calling thread (the window's own).
LResult DispatchMessage(const Message& m);

}  // namespace platform::ui
