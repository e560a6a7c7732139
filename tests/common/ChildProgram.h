#pragma once
// Starting a real program for a test and waiting until it answers.
//
// A started program is ready when it answers: a line it prints, a socket
// that accepts a connection, a window it reports. A file it creates is not
// an answer (a Unix socket's file appears at bind, before the program
// listens), and a fixed pause is never enough on a busy machine. Every wait
// here is bounded by a deadline generous enough that a machine loaded with
// other builds cannot miss it, while a program that never answers still
// fails the test instead of hanging it.
//
// Header-only, so that every test folder can use it without a link edit.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace testsupport {

using Clock = std::chrono::steady_clock;

// Bound for a started program's first answer.
inline constexpr int kStartTimeoutMs = 30000;
// Bound for one expected answer of a program that runs (a line, a reply, its end).
inline constexpr int kAnswerTimeoutMs = 20000;

inline int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Tries `attempt` until it returns true or timeoutMs passes; its argument is
// the time left. For answers that no event announces (a listening socket, a
// window another process opens): between tries it pauses briefly, never
// past the deadline.
inline bool Eventually(int timeoutMs, const std::function<bool(int msLeft)>& attempt) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (attempt(MsLeft(deadline))) return true;
    int left = MsLeft(deadline);
    if (left == 0) return false;
    ::poll(nullptr, 0, left < 20 ? left : 20);
  }
}

// Reads one line (without its line break) from fd within the time-out;
// bytes after it stay in `buffer`. False on time-out or end of input.
inline bool ReadLine(int fd, std::string& buffer, std::string& line, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Only the bytes not looked at yet are searched: a line of megabytes
  // arrives in many reads.
  for (size_t searched = 0;;) {
    if (auto nl = buffer.find('\n', searched); nl != std::string::npos) {
      line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return true;
    }
    searched = buffer.size();
    int left = MsLeft(deadline);
    if (left == 0) return false;
    pollfd p{fd, POLLIN, 0};
    int rc = ::poll(&p, 1, left);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer.append(buf, static_cast<size_t>(n));
  }
}

// Connects to the Unix socket a starting program listens on, retrying while
// the socket is missing or refuses (bound but not yet listening) until the
// deadline. Returns the connected descriptor, or -1.
inline int ConnectUnix(const std::string& path, int timeoutMs = kStartTimeoutMs) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.size() >= sizeof a.sun_path) return -1;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  int fd = -1;
  Eventually(timeoutMs, [&](int) {
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      fd = s;
      return true;
    }
    ::close(s);
    return false;
  });
  return fd;
}

// Reads /proc/<pid>/<name> (e.g. "cmdline", "stat", "task/<tid>/stat")
// whole. False when the process or the entry is gone: a process may end
// between any two reads, and a read of an ended process's entry fails with
// ESRCH, which an ifstream turns into an exception.
inline bool ReadProcFile(pid_t pid, const std::string& name, std::string& out) {
  out.clear();
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return ok;
}

// The state letter of /proc/<pid>/stat (or of a task's stat when `name`
// names one): 'R', 'S', 'Z', ...; 0 when the process is gone.
inline char ProcState(pid_t pid, const std::string& name = "stat") {
  std::string text;
  if (!ReadProcFile(pid, name, text)) return 0;
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

// Whether a process still runs: a zombie has ended too (its files and locks
// are closed), whoever will reap it.
inline bool ProcessRuns(pid_t pid) {
  const char state = ProcState(pid);
  return state != 0 && state != 'Z' && state != 'X';
}

// The end of a process that need not be this one's child (a program another
// program started): a pidfd, readable once every thread of the process has
// ended, whoever reaps it. Taken while the process runs, so that it cannot
// stand for a later process of the same number.
class ProcessEnd {
 public:
  ProcessEnd() = default;
  explicit ProcessEnd(pid_t pid) : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  ProcessEnd(ProcessEnd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ProcessEnd& operator=(ProcessEnd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~ProcessEnd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // False when no pidfd could be had (the process had gone already).
  bool Valid() const { return fd_ >= 0; }
  // Whether the process ends within the time-out (0: whether it has ended).
  bool Wait(int timeoutMs) const {
    if (fd_ < 0) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const int rc = ::poll(&p, 1, MsLeft(deadline));
      if (rc < 0 && errno == EINTR) continue;
      return rc > 0;
    }
  }

 private:
  int fd_ = -1;
};

// A child's CPU time (user + system) in seconds and resident memory in kB.
inline bool ProcessUsage(pid_t pid, double& cpuSeconds, long& rssKb) {
  std::string text;
  if (!ReadProcFile(pid, "stat", text)) return false;
  size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 > text.size()) return false;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> f;
  for (std::string w; fields >> w;) f.push_back(w);
  if (f.size() < 13) return false;
  // Fields 14 and 15 of the line: utime and stime, counted from the state (field 3).
  cpuSeconds = (std::stod(f[11]) + std::stod(f[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::string status;
  if (!ReadProcFile(pid, "status", status)) return false;
  rssKb = -1;
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("VmRSS:", 0) == 0) rssKb = std::stol(line.substr(6));
  return rssKb >= 0;
}

// The watchdog (tests/common/TestReaper.cpp) that kills the process group of
// every program this test process started once the process ends, however it
// ends. Started with the first child; its end of the connection is held
// only by this process (close-on-exec, and children get no descriptor
// above 2), so the watchdog sees the end of its input exactly when this
// process has ended.
class Reaper {
 public:
  static Reaper& Instance() {
    static Reaper reaper;
    return reaper;
  }
  void Watch(pid_t group) { Send('+', group); }
  void Forget(pid_t group) { Send('-', group); }

 private:
  Reaper() {
#ifdef VQ_TEST_REAPER
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    char program[] = VQ_TEST_REAPER;
    char* argv[] = {program, nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program, &fa, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    ::close(sv[1]);
    if (rc != 0) {
      ::close(sv[0]);
      return;
    }
    // Not waited for: it ends after this process, and the runner reaps it.
    fd_ = sv[0];
#endif
  }
  void Send(char sign, pid_t group) {
    if (fd_ < 0 || group <= 1) return;
    const std::string line = sign + std::to_string(group) + "\n";
    (void)!::send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
  }

  int fd_ = -1;
};

// A loopback port that refuses every connection: a socket bound there and
// never listening. A port merely closed again after use could be handed to
// another test's listener before the program under test dials it; this one
// stays taken while the object lives.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      return;
    }
    port_ = ntohs(a.sin_port);
  }
  ~RefusingPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int Port() const { return port_; }  // 0 when no port could be taken

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Kills every process whose executable is `exePath` (a program the test's
// own program folder holds, such as the trading client the quote client
// starts by itself) and waits until each is gone or `timeoutMs` passed. Such
// a grandchild is not the test's child: left running, it would keep the
// test's output open and outlive the test.
inline void KillProgramsRunningFrom(const std::string& exePath, int timeoutMs = kAnswerTimeoutMs) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::weakly_canonical(exePath, ec);
  if (ec) return;
  auto matching = [&] {
    std::vector<pid_t> pids;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = e.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::error_code linkError;
      const std::filesystem::path exe = std::filesystem::read_symlink(e.path() / "exe", linkError);
      if (!linkError && exe == target) pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
  };
  for (pid_t pid : matching()) ::kill(pid, SIGKILL);
  Eventually(timeoutMs, [&](int) { return matching().empty(); });
}

// A program started as a child process: its standard input and output on
// pipes, extra environment entries, optionally a descriptor of the test's
// passed as its descriptor 3; no other descriptor of the test's. It runs in
// a process group of its own, which the programs it starts join: the
// destructor kills that group and reaps the child, also when the test
// failed half-way, and the watchdog above kills it when the test's process
// ends without running its destructors.
// A child that has ended (Wait saw it) stays a zombie until the destructor,
// Kill or the next Start reaps it: until then no other process can take its
// id, so the group signalled there is still this child's.
class Child {
 public:
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { Kill(); }

  // args: the arguments after the program name. An extra environment entry
  // replaces an inherited one of the same name (with two, the child would
  // see only the inherited one).
  bool Start(const std::string& program, const std::vector<std::string>& args = {},
             const std::vector<std::string>& extraEnv = {}, int fd3 = -1) {
    Kill();  // a child started before by this object, ended or not
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&fa, fd3, 3);
    // Nothing else of the test's: an inherited descriptor (the runner's
    // log file, another child's pipe) would outlive the test with the child.
    posix_spawn_file_actions_addclosefrom_np(&fa, fd3 >= 0 ? 4 : 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    auto nameOf = [](const std::string& e) { return e.substr(0, e.find('=') + 1); };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry(*e);
      bool replaced = false;
      for (const auto& x : extraEnv) replaced = replaced || nameOf(x) == nameOf(entry);
      if (!replaced) env.push_back(std::move(entry));
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    Reaper& reaper = Reaper::Instance();  // running before the first child
    int rc = posix_spawn(&pid_, program.c_str(), &fa, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
    if (rc != 0) {
      pid_ = -1;
      return false;
    }
    group_ = pid_;
    reaper.Watch(group_);
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    return pidfd_ >= 0;
  }

  pid_t Pid() const { return pid_; }

  // The next line of the child's standard output.
  bool ReadLine(std::string& line, int timeoutMs = kAnswerTimeoutMs) {
    return testsupport::ReadLine(out_, buffer_, line, timeoutMs);
  }
  bool WriteLine(const std::string& line) {
    std::string data = line + "\n";
    size_t off = 0;
    while (off < data.size()) {
      ssize_t n = ::write(in_, data.data() + off, data.size() - off);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }
  void CloseStdin() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  // Waits for the end within the time-out; true with the wait status when
  // it ended. Output the test did not read is kept (and read meanwhile, so
  // that a child writing more than a pipe holds is not stuck).
  bool Wait(int& status, int timeoutMs = kAnswerTimeoutMs) {
    if (pid_ <= 0 || ended_) {
      status = status_;
      return reaped_ || ended_;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      pollfd p[2] = {{pidfd_, POLLIN, 0}, {out_, POLLIN, 0}};
      int rc = ::poll(p, out_ >= 0 ? 2 : 1, MsLeft(deadline));
      if (rc < 0 && errno == EINTR) continue;
      if (rc < 0) return false;
      if (p[0].revents) break;
      if (rc == 0) return false;
      if (p[1].revents) {
        char buf[4096];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n > 0) {
          buffer_.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          ::close(out_);
          out_ = -1;
        }
      }
    }
    // Left a zombie: while it is, its id (and so its process group's) cannot
    // go to another process, so Kill can still signal the group safely.
    siginfo_t info{};
    int rc;
    do {
      rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    } while (rc < 0 && errno == EINTR);
    if (rc != 0 || info.si_pid != pid_) return false;
    ended_ = true;
    status_ = info.si_code == CLD_EXITED ? W_EXITCODE(info.si_status, 0) : W_EXITCODE(0, info.si_status);
    status = status_;
    return true;
  }
  // Whether the child's output reaches its end within the time-out: every
  // process that could write to it (the child and whatever inherited it)
  // has closed it. What comes before the end is kept for ReadLine.
  bool WaitOutputEnd(int timeoutMs = kAnswerTimeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out_ >= 0) {
      pollfd p{out_, POLLIN, 0};
      int rc = ::poll(&p, 1, MsLeft(deadline));
      if (rc < 0 && errno == EINTR) continue;
      if (rc <= 0) return false;
      char buf[4096];
      ssize_t n = ::read(out_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        buffer_.append(buf, static_cast<size_t>(n));
        continue;
      }
      ::close(out_);
      out_ = -1;
    }
    return true;
  }
  // The exit code when the child exits within the time-out; -1 when it did
  // not end in time, 128 + the signal when a signal ended it.
  int WaitExit(int timeoutMs = kAnswerTimeoutMs) {
    int status = 0;
    if (!Wait(status, timeoutMs)) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  bool Running() {
    int status = 0;
    return pid_ > 0 && !Wait(status, 0);
  }
  void Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  // SIGKILL to the child and every program it started, and reap the child.
  // The group is signalled before the child is reaped (the child, a zombie
  // at most, still holds the group's id) and forgotten only after: once
  // reaped, the id may go to another test's program.
  void Kill() {
    if (group_ > 0 && pid_ > 0) ::kill(-group_, SIGKILL);
    if (pid_ > 0) {
      if (!ended_) ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      Reaped(ended_ ? status_ : status);
    }
    if (group_ > 0) {
      Reaper::Instance().Forget(group_);
      group_ = -1;
    }
    CloseStdin();
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

 private:
  void Reaped(int status) {
    pid_ = -1;
    ended_ = false;
    reaped_ = true;
    status_ = status;
    if (pidfd_ >= 0) ::close(pidfd_);
    pidfd_ = -1;
  }

  pid_t pid_ = -1;
  pid_t group_ = -1;  // the child's process group, until Kill ended it
  int pidfd_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool ended_ = false;  // the child has ended and is a zombie until Kill reaps it
  bool reaped_ = false;
  int status_ = 0;
  std::string buffer_;
};

// A line client of a program's automation socket: one request, one reply line.
class AutomationClient {
 public:
  AutomationClient() = default;
  AutomationClient(const AutomationClient&) = delete;
  AutomationClient& operator=(const AutomationClient&) = delete;
  ~AutomationClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Connects once the program listens (see ConnectUnix).
  bool Connect(const std::string& path, int timeoutMs = kStartTimeoutMs) {
    if (fd_ >= 0) ::close(fd_);
    buffer_.clear();
    fd_ = ConnectUnix(path, timeoutMs);
    return fd_ >= 0;
  }
  // The reply line, or "" when none came within the time-out.
  std::string Request(const std::string& line, int timeoutMs = kAnswerTimeoutMs) {
    if (fd_ < 0) return "";
    std::string l = line + "\n";
    if (::send(fd_, l.data(), l.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(l.size())) return "";
    std::string reply;
    if (!testsupport::ReadLine(fd_, buffer_, reply, timeoutMs)) return "";
    return reply;
  }
  // The next line the program writes unasked ("" on time-out or end).
  std::string ReadReply(int timeoutMs = kAnswerTimeoutMs) {
    std::string reply;
    return fd_ >= 0 && testsupport::ReadLine(fd_, buffer_, reply, timeoutMs) ? reply : "";
  }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace testsupport
