#pragma once
// A counting semaphore with a maximum count. Each successful wait takes one
// unit; Release adds units but never beyond the maximum. A negative initial
// count counts as 0, a maximum below 1 as 1, and an initial count above the
// maximum as the maximum.
#include <mutex>

#include "platform/base/Waitable.h"

namespace platform {

class Semaphore : public Waitable {
 public:
  Semaphore(int initialCount, int maximumCount);
  ~Semaphore() override;
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  bool Valid() const { return fd_ >= 0; }

  // Adds `count` units. False, and nothing added, when count is not positive
  // or the result would exceed the maximum. `previous` receives the count
  // before the release.
  bool Release(int count = 1, int* previous = nullptr);
  bool Wait(int timeoutMs);
  int Count() const;

  int PollFd() const override { return fd_; }
  bool TryConsume() override;

 private:
  mutable std::mutex mutex_;
  int count_;
  int max_;
  int fd_ = -1;
};

}  // namespace platform
