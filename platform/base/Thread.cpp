/*
 * Thread wraps std::thread with two manual-reset events: resume_ gates the body and done_ reports
 * that it returned. Start creates a thread that waits on resume_, reads cancelled_ under mutex_,
 * runs body_ unless cancelled, then sets done_. Join waits on done_ with a time-out before
 * joining. The destructor cancels a thread that was never resumed and wakes it, so it ends without
 * running the body.
 */
#include "platform/base/Thread.h"

#include <system_error>

namespace platform {

Thread::~Thread() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable()) return;
  // A thread that was resumed is not cancelled, so the join below waits for its body to return.
  if (!resumed_) cancelled_ = true;
  // Unlocked before Set and join because the thread itself takes mutex_ to read cancelled_.
  lock.unlock();
  resume_.Set();
  thread_.join();
}

bool Thread::Start(std::function<void()> body, bool suspended) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (thread_.joinable() || !body || !resume_.Valid() || !done_.Valid()) return false;
  body_ = std::move(body);
  resumed_ = !suspended;
  cancelled_ = false;
  // Both events are reset so an object joined earlier can start again.
  resume_.Reset();
  done_.Reset();
  if (!suspended) resume_.Set();
  try {
    thread_ = std::thread([this] {
      resume_.Wait(kInfinite);
      bool run;
      {
        std::lock_guard<std::mutex> g(mutex_);
        run = !cancelled_;
      }
      if (run) body_();
      done_.Set();
    });
  } catch (const std::system_error&) {
    body_ = nullptr;
    return false;
  }
  return true;
}

bool Thread::Resume() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!thread_.joinable() || resumed_) return false;
  resumed_ = true;
  resume_.Set();
  return true;
}

bool Thread::Join(int timeoutMs) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!thread_.joinable()) return true;
    // Waiting for one's own thread would never end, so it fails at once.
    if (thread_.get_id() == std::this_thread::get_id()) return false;
  }
  if (!done_.Wait(timeoutMs)) return false;
  std::lock_guard<std::mutex> guard(mutex_);
  // Checked again because another Join may have joined between the two locked sections.
  if (thread_.joinable()) thread_.join();
  body_ = nullptr;
  return true;
}

bool Thread::Exists() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return thread_.joinable();
}

bool Thread::Running() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return thread_.joinable() && resumed_ && !done_.IsSet();
}

bool Thread::IsCurrent() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return thread_.get_id() == std::this_thread::get_id();
}

}  // namespace platform
