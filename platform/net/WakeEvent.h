#pragma once
// A wake-up object that a poll-based wait can include: one thread signals,
// the thread that waits on a Poller (or on Wait) wakes up.
//
// Two flavours, chosen at construction:
// - kEvent: signals collapse; one Consume resets it (an auto-reset event, e.g.
//   "stop now").
// - kSemaphore: every Signal counts; each Consume takes one count, and the
//   object stays ready while counts remain (e.g. "the connection list
//   changed", once per change).
// Signal is safe from any thread and never blocks.
#include <cstdint>

namespace platform::net {

class WakeEvent {
 public:
  enum class Kind { kEvent, kSemaphore };

  explicit WakeEvent(Kind kind = Kind::kEvent);
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  // False only when the system could not create the object.
  bool IsValid() const { return fd_ >= 0; }

  void Signal();
  // Takes the signal (kEvent: all of it; kSemaphore: one count) without
  // waiting. True when there was one.
  bool Consume();
  // Waits up to timeoutMs (kInfinite: no limit) for a signal and consumes it.
  bool Wait(int timeoutMs);

  // For Poller::Add: ready for input while signalled.
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace platform::net
