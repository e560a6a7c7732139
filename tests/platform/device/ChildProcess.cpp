/*
 * Runs a helper program with its stdin and stdout on pipes and bounds every exchange by a
 * time-out. ReadLine keeps unread output in buffer_ across calls. Wait polls a pidfd, which
 * becomes readable when the child ends, before reaping it. The destructor kills and reaps a child
 * that is still running, then closes the descriptors.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace platform::testing {

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    int status = 0;
    // A zero time-out only checks whether the child has already ended; otherwise SIGKILL, then up
    // to 10 s for the reap.
    if (!Wait(status, 0)) {
      Kill(SIGKILL);
      Wait(status, 10000);
    }
  }
  if (in_ >= 0) ::close(in_);
  if (out_ >= 0) ::close(out_);
  if (pidfd_ >= 0) ::close(pidfd_);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args) {
  int inPipe[2], outPipe[2];
  // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 copies onto 0 and 1 do not
  // carry the flag, so they survive the exec.
  if (::pipe2(inPipe, O_CLOEXEC) != 0) return false;
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(inPipe[0]);
  ::close(outPipe[1]);
  in_ = inPipe[1];
  out_ = outPipe[0];
  if (rc != 0) {
    pid_ = -1;
    return false;
  }
  // Without a pidfd, Wait could not poll with a time-out, so Start then reports failure.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  return pidfd_ >= 0;
}

// Complete lines already buffered are returned before any read. The remaining time is recomputed
// on each pass, so several reads share one deadline. Time-out and EOF both return false and leave
// any partial line in buffer_.
bool ChildProcess::ReadLine(std::string& line, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
      line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{out_, POLLIN, 0};
    int rc = ::poll(&pfd, 1, static_cast<int>(left.count()));
    // An interrupted poll is retried with the recomputed remaining time.
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    char buf[512];
    ssize_t n = ::read(out_, buf, sizeof(buf));
    if (n <= 0) return false;
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

bool ChildProcess::WriteLine(const std::string& line) {
  std::string data = line + "\n";
  // A single write; a short write counts as failure.
  return ::write(in_, data.data(), data.size()) == static_cast<ssize_t>(data.size());
}

void ChildProcess::CloseStdin() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

bool ChildProcess::Wait(int& status, int timeoutMs) {
  if (pid_ <= 0) return false;
  pollfd pfd{pidfd_, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&pfd, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  // 0 is a time-out and negative is an error; either way the child stays unreaped.
  if (rc <= 0) return false;
  if (::waitpid(pid_, &status, 0) != pid_) return false;
  // Marks the child as reaped, so Kill and the destructor no longer signal or wait on a pid that
  // may be reused.
  pid_ = -1;
  return true;
}

void ChildProcess::Kill(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

}  // namespace platform::testing
