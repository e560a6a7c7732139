#pragma once
// An open file of the session directory together with an advisory lock
// (flock) on it. The kernel drops the lock when the holder ends in any way,
// crashes included, so a lock can never be left behind by a dead process.
#include <string>

namespace platform {

class FileLock {
 public:
  enum class Mode { Shared, Exclusive };

  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens (creating with mode 0600) and locks `path`, waiting for the lock.
  bool Lock(const std::string& path, Mode mode, std::string* error = nullptr);
  // The same without waiting: false with `busy` set when another holder has it.
  bool TryLock(const std::string& path, Mode mode, bool& busy, std::string* error = nullptr);
  // Releases the lock and closes the file.
  void Release();

  bool Held() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

 private:
  bool Acquire(const std::string& path, Mode mode, bool wait, bool* busy, std::string* error);
  int fd_ = -1;
};

}  // namespace platform
