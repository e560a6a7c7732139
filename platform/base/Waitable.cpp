#include "platform/base/Waitable.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace platform {

int WaitAny(std::span<Waitable* const> items, int timeoutMs, short* readyEvents) {
  if (items.empty()) return kWaitFailed;
  std::vector<pollfd> fds(items.size());
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    for (size_t i = 0; i < items.size(); ++i) {
      if (!items[i] || items[i]->PollFd() < 0) return kWaitFailed;
      fds[i] = pollfd{items[i]->PollFd(), items[i]->PollEvents(), 0};
    }
    int wait = kInfinite;
    if (timeoutMs >= 0) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    int rc = ::poll(fds.data(), fds.size(), wait);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return kWaitFailed;
    }
    if (rc == 0) {
      if (timeoutMs >= 0 && Clock::now() >= deadline) return kWaitTimeout;
      continue;
    }
    for (size_t i = 0; i < items.size(); ++i) {
      if (fds[i].revents & (POLLNVAL)) return kWaitFailed;
      if (fds[i].revents && items[i]->TryConsume()) {
        if (readyEvents) *readyEvents = fds[i].revents;
        return static_cast<int>(i);
      }
    }
    // Every ready object was taken by another thread first: wait again.
    if (timeoutMs >= 0 && Clock::now() >= deadline) return kWaitTimeout;
  }
}

bool WaitOne(Waitable& item, int timeoutMs) {
  Waitable* items[] = {&item};
  return WaitAny(items, timeoutMs) == 0;
}

}  // namespace platform
