#pragma once
// A thread that can be created suspended, resumed later and joined with a
// time-out.
//
// The object is never destroyed while its thread runs: the destructor of a
// thread that was never resumed discards it without running its function; the
// destructor of a resumed thread waits for the function to return. Owners
// therefore stop the work (signal a stop event) before they let go of it.
#include <functional>
#include <mutex>
#include <thread>

#include "platform/base/Event.h"

namespace platform {

class Thread {
 public:
  Thread() = default;
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Creates the thread. With `suspended` it waits for Resume() before it runs
  // `body`. False when a thread already exists or cannot be created.
  bool Start(std::function<void()> body, bool suspended = false);
  // Lets a suspended thread run. False when there is none to resume.
  bool Resume();
  // Waits up to `timeoutMs` (kInfinite: no limit) for the body to return;
  // true when it has (the thread is then joined and the object can start
  // again). A thread still suspended does not end by itself.
  bool Join(int timeoutMs);
  // True from Start until a successful Join.
  bool Exists() const;
  // True while the body has been resumed and has not yet returned.
  bool Running() const;
  // True when called from this object's own thread.
  bool IsCurrent() const;

 private:
  mutable std::mutex mutex_;
  std::thread thread_;
  std::function<void()> body_;
  Event resume_{Event::ResetMode::Manual};
  Event done_{Event::ResetMode::Manual};
  bool resumed_ = false;
  bool cancelled_ = false;
};

}  // namespace platform
