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

  // False when the queue is closed.
  bool Post(const Message& m);
  // Runs fn on the queue's thread in turn with posted messages (input events
  // from the display or the automation channel).
  bool PostTask(std::function<void()> fn);
  // Called on the queue's thread each time it is about to wait for input.
  void SetIdleHook(std::function<void()> hook);
  void PostQuit(int code);

  // Runs the call on the queue's thread and waits for it. Returns false when
  // the queue closes first or the time-out (if any) elapses.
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
  void Forget(WindowHandle w);  // drops paints and timers of a destroyed window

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
  bool TakeLocked(Message& out, std::unique_lock<std::mutex>& lock, bool& handledSent);
  void Complete(const std::shared_ptr<SentCall>& call, LResult result, bool failed);
  void Execute(const std::shared_ptr<SentCall>& call);

  std::thread::id owner_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  struct Posted {
    Message message;
    std::function<void()> task;
  };
  std::deque<Posted> posted_;
  std::function<void()> idleHook_;
  std::deque<std::shared_ptr<SentCall>> sent_;
  std::vector<WindowHandle> paintOrder_;
  std::map<WindowHandle, Rect> updateRects_;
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
