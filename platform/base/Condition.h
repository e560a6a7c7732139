#pragma once
// A condition variable for a std::mutex, on a Linux futex.
//
// It serves where one thread sleeps for work that others hand it many times a
// second (a user-interface thread woken by every posted message). The
// library's condition variable leaves the mutex marked contended after every
// wake-up, so the woken thread's next unlock makes a system call even when
// nobody waits for the mutex; here the woken thread takes the mutex like any
// other locker, and a notification makes a system call only when a thread
// sleeps on the condition.
//
// Waits may end without a notification (as with any condition variable):
// callers check their condition in a loop.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform {

class Condition {
 public:
  using Clock = std::chrono::steady_clock;

  Condition() = default;
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;

  // Wakes every thread waiting now. Any thread may call it, with or without
  // the mutex held.
  void NotifyAll();

  // Releases `lock`, sleeps until a notification (or spuriously), takes the
  // lock again.
  void Wait(std::unique_lock<std::mutex>& lock);

  // As Wait, but at most until `deadline`; false when the deadline passed.
  bool WaitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline);

  // Waits until `done()` holds or `timeout` passed; returns done().
  template <class Pred>
  bool WaitFor(std::unique_lock<std::mutex>& lock, Clock::duration timeout, Pred done) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!done()) {
      if (!WaitUntil(lock, deadline)) return done();
    }
    return true;
  }

 private:
  // Null: no deadline.
  void Sleep(std::unique_lock<std::mutex>& lock, const Clock::time_point* deadline);

  // Changes with every notification; the futex word sleepers wait on.
  std::atomic<uint32_t> sequence_{0};
  std::atomic<int> sleepers_{0};
};

}  // namespace platform
