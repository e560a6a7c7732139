#include "platform/base/Condition.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace platform {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "the futex word must be a plain 32-bit value");

uint32_t* Word(std::atomic<uint32_t>& a) {
  return reinterpret_cast<uint32_t*>(&a);
}

}  // namespace

void Condition::NotifyAll() {
  sequence_.fetch_add(1);
  // A sleeper counts itself before it reads the sequence it sleeps on, so
  // either it is counted here or it sees the new sequence and does not sleep.
  if (sleepers_.load() > 0) syscall(SYS_futex, Word(sequence_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

void Condition::Wait(std::unique_lock<std::mutex>& lock) {
  Sleep(lock, nullptr);
}

bool Condition::WaitUntil(std::unique_lock<std::mutex>& lock, Clock::time_point deadline) {
  if (Clock::now() >= deadline) return false;
  Sleep(lock, &deadline);
  return Clock::now() < deadline;
}

void Condition::Sleep(std::unique_lock<std::mutex>& lock, const Clock::time_point* deadline) {
  sleepers_.fetch_add(1);
  const uint32_t seen = sequence_.load();
  lock.unlock();
  timespec at{};
  if (deadline) {
    // The steady clock is the monotonic clock, which is what an absolute
    // futex wait without FUTEX_CLOCK_REALTIME measures against.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline->time_since_epoch()).count();
    at.tv_sec = static_cast<time_t>(ns / 1000000000);
    at.tv_nsec = static_cast<long>(ns % 1000000000);
  }
  // Returns at once when a notification came after `seen` was read; a
  // signal or a time-out also end it, and the caller looks again either way.
  syscall(SYS_futex, Word(sequence_), FUTEX_WAIT_BITSET_PRIVATE, seen, deadline ? &at : nullptr, nullptr,
          FUTEX_BITSET_MATCH_ANY);
  sleepers_.fetch_sub(1);
  lock.lock();
}

}  // namespace platform
