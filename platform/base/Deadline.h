#pragma once
// The moment by which a wait must end, made from a time-out in milliseconds,
// and poll() bounded by it. One deadline serves a whole operation, so that
// signals and partial progress never stretch the caller's time-out.
#include <poll.h>

#include <chrono>
#include <cstddef>

#include "platform/base/Waitable.h"

namespace platform {

class Deadline {
 public:
  // timeoutMs kInfinite (any negative value): no deadline.
  explicit Deadline(int timeoutMs);

  // Milliseconds left, rounded up so that a wait of this length never ends
  // before the deadline; 0 once it has passed; kInfinite without a deadline.
  int RemainingMs() const;
  bool Passed() const { return RemainingMs() == 0; }

 private:
  bool infinite_;
  std::chrono::steady_clock::time_point end_;
};

// poll() until an entry is ready or the deadline passes, going on with the
// time that remains after a signal. Returns poll's result: the number of
// ready entries, 0 when the deadline passed, -1 with errno on failure.
int PollUntil(pollfd* fds, size_t count, const Deadline& deadline);

}  // namespace platform
