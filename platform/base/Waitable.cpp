/*
 * WaitAny builds a pollfd array from each item's descriptor and events, polls until one deadline,
 * and returns the first ready item whose TryConsume succeeds. When every ready item was consumed
 * elsewhere, it polls again against the same deadline. WaitOne is WaitAny over a single item.
 */
#include "platform/base/Waitable.h"

#include <poll.h>

#include <vector>

#include "platform/base/Deadline.h"

namespace platform {

int WaitAny(std::span<Waitable* const> items, int timeoutMs, short* readyEvents) {
  if (items.empty()) return kWaitFailed;
  std::vector<pollfd> fds(items.size());
  // Built once outside the loop, so retries do not restart the time-out.
  const Deadline deadline(timeoutMs);
  for (;;) {
    for (size_t i = 0; i < items.size(); ++i) {
      // Descriptors are read again each round; a null item or a negative descriptor fails the
      // whole wait.
      if (!items[i] || items[i]->PollFd() < 0) return kWaitFailed;
      fds[i] = pollfd{items[i]->PollFd(), items[i]->PollEvents(), 0};
    }
    const int rc = PollUntil(fds.data(), fds.size(), deadline);
    if (rc < 0) return kWaitFailed;
    if (rc == 0) return kWaitTimeout;
    for (size_t i = 0; i < items.size(); ++i) {
      // POLLNVAL means the descriptor is not open.
      if (fds[i].revents & (POLLNVAL)) return kWaitFailed;
      if (fds[i].revents && items[i]->TryConsume()) {
        if (readyEvents) *readyEvents = fds[i].revents;
        return static_cast<int>(i);
      }
    }
    // Every ready object was taken by another thread first: wait again.
    if (deadline.Passed()) return kWaitTimeout;
  }
}

bool WaitOne(Waitable& item, int timeoutMs) {
  Waitable* items[] = {&item};
  return WaitAny(items, timeoutMs) == 0;
}

}  // namespace platform
