#include "platform/device/SharedMemory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/CodePage.h"
#include "platform/device/SessionDirectory.h"

namespace platform {
namespace {

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

}  // namespace

SharedMemory::~SharedMemory() {
  Close();
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)),
      createdNew_(std::exchange(other.createdNew_, false)),
      lockPath_(std::move(other.lockPath_)) {
  other.lockPath_.clear();
}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
    createdNew_ = std::exchange(other.createdNew_, false);
    lockPath_ = std::exchange(other.lockPath_, std::string());
  }
  return *this;
}

bool SharedMemory::Open(WStringView name, size_t size, std::string* error) {
  Close();
  if (name.empty() || size == 0) return Fail(error, "shared memory needs a name and a size");
  std::string dir;
  if (!SessionDirectory(dir, error)) return false;
  std::string path = dir + "/" + SessionFileName("shm-", WideToUtf8(name));
  // A file of its own: the block's file already carries the holders' locks.
  std::string lockPath = dir + "/" + SessionFileName("shmlock-", WideToUtf8(name));

  int fd = OpenSessionFile(path, O_RDWR | O_CREAT, error);
  if (fd < 0) return false;
  // Every holder keeps a shared lock for as long as it has the block open. An
  // exclusive lock that succeeds therefore means nobody has it: start afresh.
  bool fresh = FlockWithin(fd, LOCK_EX, std::chrono::milliseconds(0)) == 0;
  if (fresh) {
    if (::ftruncate(fd, 0) != 0) fresh = false;
  }
  // Bounded: another program stopped while it holds the file exclusively
  // must not freeze this one's start.
  if (int err = FlockWithin(fd, LOCK_SH, FileLock::kDefaultWait); err != 0) {
    ::close(fd);
    return Fail(error, "cannot lock " + path + ": " + std::strerror(err));
  }
  // The blocks are allocated now, so that a full disk fails the opening
  // rather than a later command.
  if (int err = ::posix_fallocate(fd, 0, static_cast<off_t>(size)); err != 0) {
    ::close(fd);
    return Fail(error, "cannot size " + path + ": " + std::strerror(err));
  }
  fd_ = fd;
  size_ = size;
  createdNew_ = fresh;
  lockPath_ = std::move(lockPath);
  return true;
}

bool SharedMemory::LockContent(FileLock& lock) const {
  lock.Release();
  if (!IsOpen() || !lock.Lock(lockPath_, FileLock::Mode::Exclusive)) return false;
  if (!KeepSize()) lock.Release();
  return lock.Held();
}

bool SharedMemory::TryLockContent(FileLock& lock, bool& busy) const {
  lock.Release();
  busy = false;
  if (!IsOpen() || !lock.TryLock(lockPath_, FileLock::Mode::Exclusive, busy)) return false;
  if (!KeepSize()) lock.Release();
  return lock.Held();
}

bool SharedMemory::Read(uint8_t* out) const {
  if (!IsOpen()) return false;
  ssize_t n;
  do {
    n = ::pread(fd_, out, size_, 0);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(size_);
}

bool SharedMemory::Write(const uint8_t* in) const {
  if (!IsOpen()) return false;
  ssize_t n;
  do {
    n = ::pwrite(fd_, in, size_, 0);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(size_);
}

bool SharedMemory::KeepSize() const {
  // Another program of the session may have cut the file short; the lost
  // bytes come back as zeroes (an empty command).
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  if (static_cast<size_t>(st.st_size) >= size_) return true;
  return ::posix_fallocate(fd_, 0, static_cast<off_t>(size_)) == 0;
}

void SharedMemory::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  createdNew_ = false;
  lockPath_.clear();
}

}  // namespace platform
