/*
 * Acquire turns the module path into a session lock file name, with backslashes made slashes, and
 * tries an exclusive lock on it; a busy result marks the lock as held by another copy.
 */
#include "platform/device/InstanceLock.h"

#include "platform/base/CodePage.h"
#include "platform/device/SessionDirectory.h"

namespace platform {

bool InstanceLock::Acquire(WStringView modulePath, std::string* error) {
  heldElsewhere_ = false;
  lock_.Release();
  std::string dir;
  if (!SessionDirectory(dir, error)) return false;
  std::string key = WideToUtf8(modulePath);
  for (char& c : key)
    if (c == '\\') c = '/';
  bool busy = false;
  if (lock_.TryLock(dir + "/" + SessionFileName("instance-", key), FileLock::Mode::Exclusive, busy, error)) return true;
  heldElsewhere_ = busy;
  return false;
}

}  // namespace platform
