#include "platform/net/WakeEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform::net {

WakeEvent::WakeEvent(Kind kind) {
  int flags = EFD_NONBLOCK | EFD_CLOEXEC;
  if (kind == Kind::kSemaphore) flags |= EFD_SEMAPHORE;
  fd_ = ::eventfd(0, flags);
}

WakeEvent::~WakeEvent() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeEvent::Signal() {
  if (fd_ < 0) return;
  uint64_t one = 1;
  // Fails only when the counter is near overflow, when it is signalled anyway.
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool WakeEvent::Consume() {
  if (fd_ < 0) return false;
  uint64_t value = 0;
  for (;;) {
    if (::read(fd_, &value, sizeof value) == sizeof value) return true;
    if (errno != EINTR) return false;
  }
}

bool WakeEvent::Wait(int timeoutMs) {
  if (fd_ < 0) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (Consume()) return true;
    int wait = -1;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait = static_cast<int>(left.count());
    }
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, wait);
    if (r < 0 && errno != EINTR) return false;
    // Ready, interrupted, or timed out: the next Consume or deadline check decides.
  }
}

}  // namespace platform::net
