#pragma once
// Runs a test program as a child process with extra environment entries and
// talks to its automation socket; every wait is bounded.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace testchild {

// Reads one line from fd within the time-out; false on time-out or end.
inline bool ReadLine(int fd, std::string& buffer, std::string& line, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto nl = buffer.find('\n');
    if (nl != std::string::npos) {
      line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return true;
    }
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return false;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    buffer.append(buf, static_cast<size_t>(n));
  }
}

// A child's CPU time (user + system) in seconds and resident memory in kB.
inline bool ProcessUsage(pid_t pid, double& cpuSeconds, long& rssKb) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  for (std::string w; fields >> w;) f.push_back(w);
  if (f.size() < 13) return false;
  // Fields 14 and 15 of the line: utime and stime, counted from the state (field 3).
  cpuSeconds = (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  rssKb = -1;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) rssKb = std::stol(line.substr(6));
  return rssKb >= 0;
}

class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // args: the arguments after the program name. readyFd >= 0 is passed to
  // the child as descriptor 3 (for servers that report readiness on it).
  bool Start(const std::string& program, const std::vector<std::string>& extraEnv,
             const std::vector<std::string>& args = {}, int readyFd = -1) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    if (readyFd >= 0) posix_spawn_file_actions_adddup2(&fa, readyFd, 3);
    // An extra entry replaces an inherited one of the same name: with two,
    // the child would see only the first (the inherited one).
    auto nameOf = [](const std::string& e) { return e.substr(0, e.find('=') + 1); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      bool replaced = false;
      for (auto& x : extraEnv) replaced = replaced || nameOf(x) == nameOf(entry);
      if (!replaced) env.push_back(std::move(entry));
    }
    for (auto& e : extraEnv) env.push_back(e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string prog = program;
    std::vector<std::string> argStore(args);
    std::vector<char*> argv{prog.data()};
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, prog.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    out_ = fds[0];
    if (rc != 0) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  pid_t Pid() const { return pid_; }
  bool ReadOutputLine(std::string& line, int timeoutMs = 10000) { return ReadLine(out_, buffer_, line, timeoutMs); }

  // Waits for the exit (its output closes first); -1 on time-out.
  int Wait(int timeoutMs = 10000) {
    std::string line;
    while (ReadLine(out_, buffer_, line, timeoutMs)) {
    }
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

class AutomationClient {
 public:
  ~AutomationClient() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connect(const std::string& path) {
    if (fd_ >= 0) close(fd_);
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  // The next line the program writes unasked ("" on time-out or end).
  std::string ReadReply(int timeoutMs = 15000) {
    std::string reply;
    return ReadLine(fd_, buffer_, reply, timeoutMs) ? reply : "";
  }
  // Connects once the program listens: its socket file appears when it
  // binds, a moment before it listens, so a refused connect is retried
  // until the deadline.
  bool ConnectWithin(const std::string& path, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Connect(path)) {
      if ((errno != ECONNREFUSED && errno != ENOENT) || std::chrono::steady_clock::now() >= deadline) return false;
      poll(nullptr, 0, 10);
    }
    return true;
  }
  std::string Request(const std::string& line, int timeoutMs = 15000) {
    std::string l = line + "\n";
    if (send(fd_, l.data(), l.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(l.size())) return "";
    std::string reply;
    if (!ReadLine(fd_, buffer_, reply, timeoutMs)) return "";
    return reply;
  }

 private:
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace testchild
