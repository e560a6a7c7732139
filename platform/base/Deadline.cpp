/*
 * Turns a time-out into a fixed steady-clock end point; PollUntil asks it for the time left before
 * each poll(), so retries after EINTR or an early time-out share the one bound.
 */
#include "platform/base/Deadline.h"

#include <cerrno>
#include <climits>

namespace platform {

Deadline::Deadline(int timeoutMs)
    : infinite_(timeoutMs < 0),
      end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(infinite_ ? 0 : timeoutMs)) {}

int Deadline::RemainingMs() const {
  if (infinite_) return kInfinite;
  // Rounded up: 0.4 ms left gives 1, so a wait is not cut to 0 ms while time remains.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

int PollUntil(pollfd* fds, size_t count, const Deadline& deadline) {
  for (;;) {
    const int rc = ::poll(fds, static_cast<nfds_t>(count), deadline.RemainingMs());
    if (rc > 0 || (rc < 0 && errno != EINTR)) return rc;
    // A time-out reported before the deadline (clocks may differ) waits on.
    if (rc == 0 && deadline.Passed()) return 0;
  }
}

}  // namespace platform
