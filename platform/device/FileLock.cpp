/*
 * FlockWithin gives flock a time-out by trying without blocking and pausing between tries.
 * FileLock owns one descriptor: Acquire opens the file with OpenSessionFile, locks it through
 * FlockWithin, and keeps the descriptor only on success. Release closes it, which drops the lock.
 * A move hands the descriptor over and leaves -1 in the source.
 */
#include "platform/device/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "platform/device/SessionDirectory.h"

namespace platform {
int FlockWithin(int fd, int op, std::chrono::milliseconds wait) {
  // flock has no time-out of its own: it is asked without waiting, with
  // short pauses in between (growing to a few milliseconds) until the
  // deadline. Session locks are held briefly, so the first tries mostly win.
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + wait;
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    // EWOULDBLOCK means another holder has the lock; any other error returns at once.
    if (::flock(fd, op | LOCK_NB) == 0) return 0;
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EWOULDBLOCK) return err;
    const auto now = Clock::now();
    // With a wait of 0 the deadline has already passed, so exactly one try is made.
    if (now >= deadline) return err;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    // Pauses run 100, 200, 400 up to 3200 microseconds, then 5000 each, and never sleep past the
    // deadline.
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
}

FileLock::~FileLock() {
  Release();
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // The lock held here is dropped before the other object's lock is taken over.
    Release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool FileLock::Lock(const std::string& path, Mode mode, std::string* error, std::chrono::milliseconds wait) {
  return Acquire(path, mode, wait, nullptr, error);
}

bool FileLock::TryLock(const std::string& path, Mode mode, bool& busy, std::string* error) {
  return Acquire(path, mode, std::chrono::milliseconds(0), &busy, error);
}

bool FileLock::Acquire(const std::string& path, Mode mode, std::chrono::milliseconds wait, bool* busy,
                       std::string* error) {
  // Any lock already held is dropped first, even if the new one then fails.
  Release();
  if (busy) *busy = false;
  int fd = OpenSessionFile(path, O_RDWR | O_CREAT, error);
  if (fd < 0) return false;
  const int err = FlockWithin(fd, mode == Mode::Exclusive ? LOCK_EX : LOCK_SH, wait);
  if (err == 0) {
    fd_ = fd;
    return true;
  }
  ::close(fd);
  if (err == EWOULDBLOCK && busy) *busy = true;
  if (error) {
    *error = err == EWOULDBLOCK && wait.count() > 0 ? "cannot lock " + path + ": held by another program"
                                                    : "cannot lock " + path + ": " + std::strerror(err);
  }
  return false;
}

void FileLock::Release() {
  if (fd_ >= 0) {
    ::close(fd_);  // closing the last descriptor drops the flock
    fd_ = -1;
  }
}

}  // namespace platform
