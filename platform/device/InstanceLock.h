#pragma once
// Single-instance lock of a program, keyed by its module path.
//
// The first copy of a program that asks holds the lock until the object is
// destroyed or the process ends (a crash included: the kernel releases it).
// A later copy learns that another one runs and then looks for that copy's
// window in the window registry.
//
//   InstanceLock lock;
//   if (!lock.Acquire(modulePath) && lock.HeldElsewhere()) { ...find the running copy... }
#include <string>

#include "platform/base/Strings.h"
#include "platform/device/FileLock.h"

namespace platform {

class InstanceLock {
 public:
  // True when this process now holds the lock for `modulePath` (backslashes
  // and slashes are the same separator). False otherwise: HeldElsewhere()
  // tells a running copy apart from a failure of the session directory.
  bool Acquire(WStringView modulePath, std::string* error = nullptr);
  void Release() { lock_.Release(); }

  bool Held() const { return lock_.Held(); }
  bool HeldElsewhere() const { return heldElsewhere_; }

 private:
  FileLock lock_;
  bool heldElsewhere_ = false;
};

}  // namespace platform
