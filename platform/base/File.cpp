/*
 * Wraps one POSIX descriptor, which only a regular file may fill; the object owns it and closes it
 * on destruction, reopen or move-assignment, and a moved-from object holds -1, on which every
 * operation fails. Reads and writes retry calls interrupted by signals.
 */
#include "platform/base/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/base/Files.h"

namespace platform {

File::~File() {
  Close();
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool File::Open(WStringView path, Mode mode) {
  Close();
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read:
      flags |= O_RDONLY;
      break;
    case Mode::ReadWrite:
      flags |= O_RDWR;
      break;
    case Mode::OpenAlways:
      flags |= O_RDWR | O_CREAT;
      break;
    case Mode::CreateAlways:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  // The 0644 mode applies only when O_CREAT creates the file; NativePath turns backslashes into
  // slashes.
  int fd = ::open(NativePath(path).c_str(), flags, 0644);
  if (fd < 0) return false;
  struct stat st {};
  // A folder or device would open too; it is refused and its descriptor closed, so the object
  // stays closed.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int64_t File::Read(void* data, size_t size) {
  if (fd_ < 0) return -1;
  for (;;) {
    ssize_t n = ::read(fd_, data, size);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

bool File::ReadExact(void* data, size_t size) {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    int64_t n = Read(p, size);
    // 0 means the file ended before `size` bytes came; bytes already read stay in `data`.
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool File::Write(const void* data, size_t size) {
  return fd_ >= 0 && WriteAll(fd_, data, size);
}

bool File::Seek(int64_t offset) {
  // A negative offset is refused before lseek; success only when the new position equals `offset`.
  return fd_ >= 0 && offset >= 0 && ::lseek(fd_, offset, SEEK_SET) == offset;
}

bool File::Size(uint64_t& size) const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool File::Truncate(uint64_t size) {
  return fd_ >= 0 && ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool File::Flush() {
  return fd_ >= 0 && ::fsync(fd_) == 0;
}

}  // namespace platform
