#include "platform/base/Semaphore.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

// The eventfd (semaphore mode) holds the count for poll; count_ mirrors it and
// every change of either happens under the mutex, so Release can check the
// maximum exactly.

Semaphore::Semaphore(int initialCount, int maximumCount)
    : count_(initialCount < 0 ? 0 : initialCount), max_(maximumCount < 1 ? 1 : maximumCount) {
  if (count_ > max_) count_ = max_;
  fd_ = ::eventfd(static_cast<unsigned>(count_), EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
}

Semaphore::~Semaphore() {
  if (fd_ >= 0) ::close(fd_);
}

bool Semaphore::Release(int count, int* previous) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (previous) *previous = count_;
  if (fd_ < 0 || count <= 0 || count > max_ - count_) return false;
  uint64_t add = static_cast<uint64_t>(count);
  ssize_t n;
  do {
    n = ::write(fd_, &add, sizeof(add));
  } while (n < 0 && errno == EINTR);
  if (n != sizeof(add)) return false;
  count_ += count;
  return true;
}

bool Semaphore::TryConsume() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (count_ == 0) return false;
  uint64_t value;
  ssize_t n;
  do {
    n = ::read(fd_, &value, sizeof(value));
  } while (n < 0 && errno == EINTR);
  if (n != sizeof(value)) return false;
  --count_;
  return true;
}

int Semaphore::Count() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return count_;
}

bool Semaphore::Wait(int timeoutMs) {
  return WaitOne(*this, timeoutMs);
}

}  // namespace platform
