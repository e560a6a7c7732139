#include "session/ReconnectPacer.h"

#include <algorithm>

namespace session {

CReconnectPacer::Ms CReconnectPacer::PauseAfter(int failures, const Pauses& pauses) {
  Ms pause = pauses.first;
  for (int i = 0; i < failures && pause < pauses.longest; ++i) pause *= 2;
  return std::min(pause, pauses.longest);
}

CReconnectPacer::CReconnectPacer(std::function<void()> announce, Pauses pauses)
    : announce_(std::move(announce)), pauses_(pauses) {}

CReconnectPacer::~CReconnectPacer() {
  {
    std::lock_guard<std::mutex> held(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void CReconnectPacer::AttemptStarted() {
  std::lock_guard<std::mutex> held(mutex_);
  lastAttempt_ = Clock::now();
}

CReconnectPacer::Ms CReconnectPacer::RetryLater() {
  std::unique_lock<std::mutex> held(mutex_);
  const Clock::time_point now = Clock::now();
  if (announced_) return Ms(0);
  if (!waiting_) {
    dueAt_ = std::max(now, lastAttempt_ + PauseAfter(failures_, pauses_));
    ++failures_;
    waiting_ = true;
    // The thread is made at the first retry: an owner whose connection
    // never fails costs none.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  const Ms left = std::chrono::ceil<Ms>(dueAt_ - now);
  held.unlock();
  changed_.notify_all();
  return left;
}

void CReconnectPacer::SignedIn() {
  std::lock_guard<std::mutex> held(mutex_);
  failures_ = 0;
}

bool CReconnectPacer::Cancel() {
  bool pending;
  {
    std::lock_guard<std::mutex> held(mutex_);
    pending = waiting_ || announced_;
    waiting_ = false;
    announced_ = false;
  }
  changed_.notify_all();
  return pending;
}

bool CReconnectPacer::Claim() {
  std::lock_guard<std::mutex> held(mutex_);
  const bool stands = announced_;
  announced_ = false;
  return stands;
}

int CReconnectPacer::Failures() const {
  std::lock_guard<std::mutex> held(mutex_);
  return failures_;
}

bool CReconnectPacer::Waiting() const {
  std::lock_guard<std::mutex> held(mutex_);
  return waiting_;
}

void CReconnectPacer::Run() {
  std::unique_lock<std::mutex> held(mutex_);
  while (!stop_) {
    if (!waiting_) {
      changed_.wait(held, [this] { return stop_ || waiting_; });
      continue;
    }
    if (Clock::now() < dueAt_) {
      // Woken early by a cancel, a new retry or the end; the loop looks again.
      changed_.wait_until(held, dueAt_);
      continue;
    }
    waiting_ = false;
    announced_ = true;
    // Announced without the lock: the callback posts to the owner, whose
    // thread may be calling into the pacer at this moment.
    held.unlock();
    if (announce_) announce_();
    held.lock();
  }
}

}  // namespace session
