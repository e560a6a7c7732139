#pragma once
// Objects a thread can wait on, alone or several at once.
//
// Every waitable is backed by a file descriptor that poll() reports readable
// while the object is signalled, so a worker can wait on events, semaphores
// and its own descriptors (sockets) in one call:
//
//   Waitable* items[] = {&stopEvent, &wakeSemaphore, &connReadiness};
//   switch (int i = WaitAny(items, kInfinite)) { case 0: ...; case kWaitTimeout: ...; }
//
// A socket or any other descriptor joins in through a small subclass that
// returns the descriptor and the poll events of interest and consumes nothing.
#include <cstdint>
#include <span>

namespace platform {

constexpr int kInfinite = -1;
constexpr int kWaitTimeout = -1;
constexpr int kWaitFailed = -2;

class Waitable {
 public:
  virtual ~Waitable() = default;
  // Descriptor to poll and the poll events that mean "signalled".
  virtual int PollFd() const = 0;
  virtual short PollEvents() const { return 0x001; /* POLLIN */ }
  // Called when poll reported the descriptor ready: takes the signal (an
  // auto-reset event resets, a semaphore counts down) and returns true, or
  // returns false when another thread took it first.
  virtual bool TryConsume() = 0;
};

// Waits until one of `items` is signalled and consumes that one signal.
// Returns its index (the lowest index among those ready at once), kWaitTimeout
// after `timeoutMs` milliseconds (kInfinite: no time-out), or kWaitFailed when
// there is nothing to wait on or polling fails. `readyEvents`, when given,
// receives the poll events reported for the object returned (a socket's
// readable / writable / hang-up state).
int WaitAny(std::span<Waitable* const> items, int timeoutMs, short* readyEvents = nullptr);

// Waits on a single object: true when it was signalled (and consumed) in time.
bool WaitOne(Waitable& item, int timeoutMs);

}  // namespace platform
