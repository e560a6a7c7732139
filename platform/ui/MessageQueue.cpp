/*
 * Gives each thread a lazily created message queue, with all state under mutex_ and cv_ waking the
 * owner and waiting senders. It holds cross-thread sent calls, posted messages, tasks and input
 * producers, a quit flag, per-window pending paints with optional pacing, and timers. The owner
 * drains it through TakeLocked, which serves sent calls, then posted entries, quit, a due paint
 * and a due timer. A Send from another thread queues a SentCall and blocks until the owner runs
 * it. Close fails every queued call so no sender hangs.
 */
#include "platform/ui/MessageQueue.h"

#include <algorithm>

#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

namespace {

// Owns the thread's queue and closes it when the thread ends, so senders
// waiting on it fail instead of hanging.
struct ThreadQueueHolder {
  std::shared_ptr<MessageQueue> queue;
  ~ThreadQueueHolder() {
    if (queue) queue->Close();
  }
};

// thread_local, so the holder's destructor closes the queue at thread exit; threads still holding
// the shared_ptr then see it closed.
thread_local ThreadQueueHolder tQueue;

// Message ids this process takes from other programs.
std::mutex gAcceptedMutex;
std::vector<std::uint32_t> gAccepted;

}  // namespace

void MessageQueue::AcceptFromOtherPrograms(std::uint32_t id) {
  std::lock_guard lock(gAcceptedMutex);
  // Kept free of duplicates; lookups are linear.
  if (std::find(gAccepted.begin(), gAccepted.end(), id) == gAccepted.end()) gAccepted.push_back(id);
}

bool MessageQueue::AcceptsFromOtherPrograms(std::uint32_t id) {
  std::lock_guard lock(gAcceptedMutex);
  return std::find(gAccepted.begin(), gAccepted.end(), id) != gAccepted.end();
}

std::shared_ptr<MessageQueue> MessageQueue::Current() {
  if (!tQueue.queue) tQueue.queue = std::make_shared<MessageQueue>();
  return tQueue.queue;
}

std::shared_ptr<MessageQueue> MessageQueue::CurrentIfAny() {
  return tQueue.queue;
}

MessageQueue::MessageQueue() : owner_(std::this_thread::get_id()) {}

MessageQueue::~MessageQueue() {
  Close();
}

bool MessageQueue::IsClosed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

bool MessageQueue::Enqueue(Posted p) {
  {
    std::lock_guard lock(mutex_);
    // Fails when closed or when kMaxPosted entries are queued. Remote posts also have their own
    // count, capped at kMaxRemotePosted and decreased as each one is taken.
    if (closed_ || posted_.size() >= kMaxPosted) return false;
    if (p.remote) {
      if (remotePosted_ >= kMaxRemotePosted) return false;
      ++remotePosted_;
    }
    posted_.push_back(std::move(p));
  }
  cv_.NotifyAll();
  return true;
}

bool MessageQueue::Post(const Message& m) {
  return Enqueue(Posted{m, nullptr, nullptr, false});
}

bool MessageQueue::PostRemote(const Message& m) {
  return Enqueue(Posted{m, nullptr, nullptr, true});
}

bool MessageQueue::PostTask(std::function<void()> fn) {
  return Enqueue(Posted{Message{}, std::move(fn), nullptr, false});
}

bool MessageQueue::PostInput(std::function<bool(Message& out)> next) {
  return Enqueue(Posted{Message{}, nullptr, std::move(next), false});
}

void MessageQueue::SetIdleHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  idleHook_ = std::move(hook);
}

void MessageQueue::PostQuit(int code) {
  {
    std::lock_guard lock(mutex_);
    // A flag rather than an entry: WM_QUIT comes only after posted entries are drained, and a
    // second PostQuit before then just replaces the code.
    quit_ = true;
    quitCode_ = code;
  }
  cv_.NotifyAll();
}

void MessageQueue::Complete(const std::shared_ptr<SentCall>& call, LResult result, bool failed) {
  // A sender with its own queue waits on that queue's cv_, so the result is written under that
  // queue's mutex and its cv_ is woken. Otherwise the call's own mutex and cv are used.
  if (call->replyTo) {
    {
      std::lock_guard lock(call->replyTo->mutex_);
      call->result = result;
      call->failed = failed;
      call->done = true;
    }
    call->replyTo->cv_.NotifyAll();
  } else {
    {
      std::lock_guard lock(call->mutex);
      call->result = result;
      call->failed = failed;
      call->done = true;
    }
    call->cv.notify_all();
  }
}

void MessageQueue::Execute(const std::shared_ptr<SentCall>& call) {
  ++inSent_;
  if (call->task) {
    LResult r = call->task();
    Complete(call, r, false);
  } else {
    bool found = false;
    LResult r = WindowRegistry::Instance().CallLocal(call->message, found);
    Complete(call, r, !found);
  }
  --inSent_;
}

bool MessageQueue::Send(const std::shared_ptr<SentCall>& call, std::chrono::milliseconds timeout) {
  // A negative timeout waits without bound. On the owner thread the call runs at once, unqueued
  // and with no timeout.
  const bool bounded = timeout.count() >= 0;
  const auto deadline = Clock::now() + (bounded ? timeout : std::chrono::milliseconds(0));
  if (std::this_thread::get_id() == owner_) {
    Execute(call);
    return !call->failed;
  }
  auto mine = CurrentIfAny();
  call->replyTo = mine;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    sent_.push_back(call);
  }
  cv_.NotifyAll();
  if (!AwaitReply(call, mine, bounded ? &deadline : nullptr)) {
    // Giving up: the call must not run later on what the sender leaves
    // behind (its stack, a buffer lParam points to). Still queued, it is
    // withdrawn; already begun, it is waited for.
    if (Withdraw(call)) return false;
    // Not in sent_ means the owner already took it, so this waits without a deadline for it to
    // finish.
    AwaitReply(call, mine, nullptr);
  }
  return !call->failed;
}

bool MessageQueue::AwaitReply(const std::shared_ptr<SentCall>& call, const std::shared_ptr<MessageQueue>& mine,
                              const Clock::time_point* deadline) {
  if (mine) {
    // While waiting, handle calls sent to this thread so two threads sending
    // to each other do not deadlock.
    std::unique_lock lock(mine->mutex_);
    while (!call->done) {
      // While waiting, calls sent to this thread are served with the lock released.
      if (!mine->sent_.empty()) {
        lock.unlock();
        mine->HandleSentCalls();
        lock.lock();
        continue;
      }
      if (!deadline) {
        mine->cv_.Wait(lock);
      } else if (!mine->cv_.WaitUntil(lock, *deadline)) {
        // On timeout, reports whether the call finished in the meantime.
        return call->done;
      }
    }
    return true;
  }
  std::unique_lock lock(call->mutex);
  if (deadline) return call->cv.wait_until(lock, *deadline, [&] { return call->done; });
  call->cv.wait(lock, [&] { return call->done; });
  return true;
}

bool MessageQueue::Withdraw(const std::shared_ptr<SentCall>& call) {
  std::lock_guard lock(mutex_);
  auto it = std::find(sent_.begin(), sent_.end(), call);
  if (it == sent_.end()) return false;
  sent_.erase(it);
  return true;
}

bool MessageQueue::HandleSentCalls() {
  bool any = false;
  for (;;) {
    std::shared_ptr<SentCall> call;
    {
      // The lock is released while each call runs, so new calls can queue and are served in the
      // same loop.
      std::lock_guard lock(mutex_);
      if (sent_.empty()) break;
      call = sent_.front();
      sent_.pop_front();
    }
    any = true;
    Execute(call);
  }
  return any;
}

bool MessageQueue::TakeLocked(Message& out, std::unique_lock<std::mutex>& lock, bool& handledSent) {
  // handledSent true means something was consumed or run without yielding a message, and the
  // caller should look again.
  handledSent = false;
  if (!sent_.empty()) {
    auto call = sent_.front();
    sent_.pop_front();
    lock.unlock();
    Execute(call);
    lock.lock();
    handledSent = true;
    return false;
  }
  if (!posted_.empty()) {
    Posted p = std::move(posted_.front());
    posted_.pop_front();
    if (p.remote) {
      --remotePosted_;
      // Judged now rather than on arrival: a window declares its link
      // message while it starts, and a peer may post to it meanwhile.
      if (!AcceptsFromOtherPrograms(p.message.id)) {
        handledSent = true;  // dropped; look again
        return false;
      }
    }
    if (p.input) {
      // Only this thread takes entries, so the input goes back to the front
      // for its next message while other threads append behind it.
      lock.unlock();
      Message m;
      bool produced = p.input(m);
      lock.lock();
      // Drops a producer that reports nothing, or whose queue closed meanwhile. A produced message
      // with window 0 is consumed but not handed out.
      if (produced && !closed_) posted_.push_front(std::move(p));
      if (produced && m.window != 0) {
        out = m;
        return true;
      }
      handledSent = true;  // nothing to hand out: look again
      return false;
    }
    if (p.task) {
      lock.unlock();
      p.task();
      lock.lock();
      handledSent = true;  // handled here; look again
      return false;
    }
    out = p.message;
    return true;
  }
  if (quit_) {
    quit_ = false;
    out = Message{0, WM_QUIT, static_cast<WParam>(quitCode_), 0};
    return true;
  }
  // A paint stays pending until its window validates.
  if (TakePaintLocked(out, true)) return true;
  auto now = Clock::now();
  for (auto& t : timers_) {
    if (t.due <= now) {
      out = Message{t.window, WM_TIMER, static_cast<WParam>(t.id), 0};
      // The next due time counts from now: with interval 100, due at 1000 and taken at 1250, it is
      // next due at 1350, so missed ticks never pile up.
      t.due = now + std::chrono::milliseconds(t.interval);
      return true;
    }
  }
  return false;
}

bool MessageQueue::Get(Message& out) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (closed_) {
      out = Message{0, WM_QUIT, 0, 0};
      return false;
    }
    bool handledSent = false;
    // Returns false for WM_QUIT, whether it came from PostQuit or was posted.
    if (TakeLocked(out, lock, handledSent)) return out.id != WM_QUIT;
    if (handledSent) continue;
    if (idleHook_) {
      // Copied so that a SetIdleHook call from inside the hook does not destroy the running
      // function.
      auto hook = idleHook_;
      lock.unlock();
      hook();
      lock.lock();
      // The hook may have queued work (paints, messages): look again first.
      if (!posted_.empty() || !sent_.empty() || AnyPaintDueLocked() || quit_) {
        bool again = false;
        if (TakeLocked(out, lock, again)) return out.id != WM_QUIT;
        continue;
      }
    }
    // waiting_ lets WaitIdle see the owner blocked here. The wait ends at the earliest paced-paint
    // deadline or timer due time, or without bound when there is neither.
    waiting_ = true;
    cv_.NotifyAll();  // idle watchers
    auto next = HeldPaintDeadlineLocked();
    for (const Timer& t : timers_) next = std::min(next, t.due);
    if (next == Clock::time_point::max())
      cv_.Wait(lock);
    else
      cv_.WaitUntil(lock, next);
    waiting_ = false;
  }
}

// Never blocks or runs the idle hook, but may still run sent calls, tasks and input producers on
// the way.
bool MessageQueue::Peek(Message& out) {
  std::unique_lock lock(mutex_);
  for (;;) {
    bool handledSent = false;
    if (TakeLocked(out, lock, handledSent)) return true;
    if (!handledSent) return false;
  }
}

void MessageQueue::Invalidate(WindowHandle w, const Rect& r) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    auto& u = updateRects_[w];
    u = u.Union(r);
    // Only the first invalidation queues the window and starts its pacing deadline; later ones
    // just grow the update rectangle.
    if (std::find(paintOrder_.begin(), paintOrder_.end(), w) == paintOrder_.end()) {
      paintOrder_.push_back(w);
      if (auto pace = paces_.find(w); pace != paces_.end()) pace->second.latest = Clock::now() + pace->second.interval;
    }
  }
  cv_.NotifyAll();
}

void MessageQueue::Validate(WindowHandle w) {
  std::lock_guard lock(mutex_);
  updateRects_.erase(w);
  paintOrder_.erase(std::remove(paintOrder_.begin(), paintOrder_.end(), w), paintOrder_.end());
}

Rect MessageQueue::UpdateRect(WindowHandle w) const {
  std::lock_guard lock(mutex_);
  auto it = updateRects_.find(w);
  return it == updateRects_.end() ? Rect{} : it->second;
}

bool MessageQueue::HasPendingPaint() const {
  std::lock_guard lock(mutex_);
  return !paintOrder_.empty();
}

bool MessageQueue::PeekPaint(Message& out) {
  std::lock_guard lock(mutex_);
  return TakePaintLocked(out, false);
}

bool MessageQueue::TakePaintLocked(Message& out, bool paced) {
  if (paintOrder_.empty()) return false;  // the usual case: no clock read
  const Clock::time_point now = paced && !paces_.empty() ? Clock::now() : Clock::time_point{};
  for (auto it = paintOrder_.begin(); it != paintOrder_.end(); ++it) {
    if (paced && !PaintDueLocked(*it, now)) continue;
    out = Message{*it, WM_PAINT, 0, 0};
    if (auto pace = paces_.find(*it); pace != paces_.end()) {
      const Clock::time_point at = paced ? now : Clock::now();
      pace->second.lastPaint = at;
      // Handed out again by then when the paint leaves part of it invalid.
      pace->second.latest = at + pace->second.interval;
    }
    // The window handed out moves to the back so pending windows take turns; it stays pending
    // until Validate.
    std::rotate(it, it + 1, paintOrder_.end());
    return true;
  }
  return false;
}

bool MessageQueue::PaintDueLocked(WindowHandle w, Clock::time_point now) const {
  // Also due by its deadline should the interval have grown meanwhile, so
  // that the wait that ends there never turns into a busy loop.
  auto pace = paces_.find(w);
  // With interval 50 and last paint at 1000, a take at 1030 skips the window and one at 1050 hands
  // it out. Unpaced windows are always due.
  return pace == paces_.end() || now - pace->second.lastPaint >= pace->second.interval || now >= pace->second.latest;
}

bool MessageQueue::AnyPaintDueLocked() const {
  if (paintOrder_.empty()) return false;
  const Clock::time_point now = paces_.empty() ? Clock::time_point{} : Clock::now();
  return std::any_of(paintOrder_.begin(), paintOrder_.end(), [&](WindowHandle w) { return PaintDueLocked(w, now); });
}

// The earliest deadline among paced pending windows, or max when none, which leaves Get's wait to
// timers alone.
MessageQueue::Clock::time_point MessageQueue::HeldPaintDeadlineLocked() const {
  Clock::time_point first = Clock::time_point::max();
  if (paces_.empty()) return first;
  for (WindowHandle w : paintOrder_)
    if (auto pace = paces_.find(w); pace != paces_.end()) first = std::min(first, pace->second.latest);
  return first;
}

void MessageQueue::SetPaintInterval(WindowHandle w, unsigned ms) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  // An interval of 0 removes pacing for the window.
  if (ms == 0)
    paces_.erase(w);
  else
    paces_[w].interval = std::chrono::milliseconds(ms);
}

size_t MessageQueue::PendingSentCount() const {
  std::lock_guard lock(mutex_);
  return sent_.size();
}

size_t MessageQueue::PendingPostedCount() const {
  std::lock_guard lock(mutex_);
  return posted_.size();
}

// Drops every paint, pacing and timer entry of the window; posted messages for it stay queued.
void MessageQueue::Forget(WindowHandle w) {
  std::lock_guard lock(mutex_);
  updateRects_.erase(w);
  paces_.erase(w);
  paintOrder_.erase(std::remove(paintOrder_.begin(), paintOrder_.end(), w), paintOrder_.end());
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [w](const Timer& t) { return t.window == w; }),
                timers_.end());
}

void MessageQueue::SetTimer(WindowHandle w, std::uintptr_t id, unsigned ms) {
  {
    std::lock_guard lock(mutex_);
    auto due = Clock::now() + std::chrono::milliseconds(ms);
    for (auto& t : timers_) {
      // Setting an existing window and id again restarts that timer with the new interval instead
      // of adding a second one.
      if (t.window == w && t.id == id) {
        t.interval = ms;
        t.due = due;
        cv_.NotifyAll();
        return;
      }
    }
    timers_.push_back({w, id, ms, due});
  }
  cv_.NotifyAll();
}

bool MessageQueue::KillTimer(WindowHandle w, std::uintptr_t id) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.window == w && t.id == id; });
  if (it == timers_.end()) return false;
  timers_.erase(it);
  return true;
}

bool MessageQueue::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // True once the owner is blocked in Get with no sent, posted, paint or quit work, or once the
  // queue is closed; due timers do not count.
  return cv_.WaitFor(lock, timeout, [&] {
    return closed_ || (waiting_ && posted_.empty() && sent_.empty() && paintOrder_.empty() && !quit_);
  });
}

void MessageQueue::Close() {
  std::deque<std::shared_ptr<SentCall>> pending;
  {
    std::lock_guard lock(mutex_);
    // Closing twice does nothing. Queued calls are failed after the lock is released, waking their
    // senders with a 0 result.
    if (closed_) return;
    closed_ = true;
    pending.swap(sent_);
    posted_.clear();
    remotePosted_ = 0;
    paintOrder_.clear();
    updateRects_.clear();
    paces_.clear();
    timers_.clear();
  }
  cv_.NotifyAll();
  for (auto& call : pending) Complete(call, 0, true);
}

}  // namespace platform::ui
