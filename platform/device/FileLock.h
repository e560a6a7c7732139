#pragma once
// An open file of the session directory together with an advisory lock
// (flock) on it. The kernel drops the lock when the holder ends in any way,
// crashes included, so a lock can never be left behind by a dead process.
//
// A holder that lives but does not let go (stopped by a signal or a
// debugger, or hung) is another matter: a wait for the lock is therefore
// always bounded, so that a program waiting on its user-interface thread
// keeps answering and reports the lock as not had.
#include <chrono>
#include <string>

namespace platform {

// flock(op) on an open descriptor, tried again while another holder has
// the lock, for up to `wait` (0: one try). 0 when locked, else the error of
// the last try (EWOULDBLOCK when the wait ran out).
int FlockWithin(int fd, int op, std::chrono::milliseconds wait);

class FileLock {
 public:
  enum class Mode { Shared, Exclusive };

  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // How long Lock waits at most by default: a session lock is held for a
  // copy or a file write, far less than this.
  static constexpr std::chrono::milliseconds kDefaultWait{2000};

  // Opens (creating with mode 0600; see OpenSessionFile) and locks `path`,
  // waiting for the lock up to `wait`. False (reason in `error`) when it
  // cannot be opened or another holder keeps it for longer. Every call waits
  // its whole time: what a caller's lock guards (a trade command, a message
  // id) is lost when it gives up, so no earlier wait may shorten a later one.
  bool Lock(const std::string& path, Mode mode, std::string* error = nullptr,
            std::chrono::milliseconds wait = kDefaultWait);
  // The same without waiting: false with `busy` set when another holder has it.
  bool TryLock(const std::string& path, Mode mode, bool& busy, std::string* error = nullptr);
  // Releases the lock and closes the file.
  void Release();

  bool Held() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

 private:
  bool Acquire(const std::string& path, Mode mode, std::chrono::milliseconds wait, bool* busy, std::string* error);
  int fd_ = -1;
};

}  // namespace platform
