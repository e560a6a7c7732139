#pragma once
// An event: signalled or not. A manual-reset event stays signalled until
// Reset() and releases every waiter; an auto-reset event releases one waiter
// and resets itself (several Set() calls before a wait count as one).
#include "platform/base/Waitable.h"

namespace platform {

class Event : public Waitable {
 public:
  enum class ResetMode { Auto, Manual };

  explicit Event(ResetMode mode = ResetMode::Auto, bool initiallySet = false);
  ~Event() override;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // False only when the object could not be created (out of descriptors).
  bool Valid() const { return fd_ >= 0; }

  // Safe from any thread and from a signal handler: one write to the
  // descriptor, no lock, no allocation, and errno is left as it was.
  void Set();
  void Reset();
  // True when signalled within `timeoutMs` (kInfinite waits without limit);
  // an auto-reset event is reset by the successful wait.
  bool Wait(int timeoutMs);
  bool IsSet() const;

  int PollFd() const override { return fd_; }
  bool TryConsume() override;

 private:
  ResetMode mode_;
  int fd_ = -1;
};

}  // namespace platform
