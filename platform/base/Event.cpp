#include "platform/base/Event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform {

// The eventfd counter is non-zero exactly while the event is signalled.

Event::Event(ResetMode mode, bool initiallySet) : mode_(mode) {
  fd_ = ::eventfd(initiallySet ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Event::~Event() {
  if (fd_ >= 0) ::close(fd_);
}

void Event::Set() {
  if (fd_ < 0) return;
  // A signal handler may call this: it must not disturb the errno of the code
  // it interrupted.
  const int savedErrno = errno;
  uint64_t one = 1;
  // The counter only grows by one per Set; reading it resets it whatever its
  // value. The write fails only when the counter is near overflow, when the
  // event is signalled anyway.
  while (::write(fd_, &one, sizeof(one)) < 0 && errno == EINTR) {
  }
  errno = savedErrno;
}

void Event::Reset() {
  if (fd_ < 0) return;
  uint64_t value;
  while (::read(fd_, &value, sizeof(value)) < 0 && errno == EINTR) {
  }
}

bool Event::IsSet() const {
  if (fd_ < 0) return false;
  pollfd pfd{fd_, POLLIN, 0};
  return ::poll(&pfd, 1, 0) == 1 && (pfd.revents & POLLIN);
}

bool Event::TryConsume() {
  if (mode_ == ResetMode::Manual) return IsSet();
  uint64_t value;
  ssize_t n;
  do {
    n = ::read(fd_, &value, sizeof(value));
  } while (n < 0 && errno == EINTR);
  return n == sizeof(value);
}

bool Event::Wait(int timeoutMs) {
  return WaitOne(*this, timeoutMs);
}

}  // namespace platform
