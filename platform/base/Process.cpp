/*
 * Starts other programs with posix_spawn, never a shell, and makes sure each started child is
 * reaped. StartProgram turns the name into a native path, hands "iexplore.exe" to StartBrowser,
 * and prefers a sibling file without ".exe"; StartBrowser finds the browser program. Both end in
 * Spawn, which passes the new pid to Reap. Reap registers the child with one shared Reaper thread
 * that polls one process descriptor per child plus an eventfd for wake-ups. When Watch fails, a
 * detached thread blocks in waitpid for that child instead. Both paths call the test callback
 * while holding callbackMutex.
 */
#include "platform/base/Process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"

extern char** environ;

namespace platform {
namespace {

// Guards reapedCallback; both reaping paths hold it for the whole callback call, so replacing the
// callback waits for a call in progress.
std::mutex callbackMutex;
std::function<void(pid_t, int)> reapedCallback;

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  // stat follows symlinks, and S_ISREG rejects directories even though access grants them X_OK.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Only `s` is lowered, so `tail` must already be lowercase: "Tools/IEXPLORE.EXE" matches
// "iexplore.exe".
bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char a = s[s.size() - tail.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != tail[i]) return false;
  }
  return true;
}

// Reaps started children so that none stays a zombie: one thread waits on a
// process descriptor per child and ends with this object, so that no thread
// of ours outlives the code that holds it (a shared library can be unloaded).
// Children still running then are left to the host process.
class Reaper {
 public:
  // Acts only if Watch ever started the thread. The lock is dropped before join because Run takes
  // mutex_ at the top of each loop, where it sees stopping_ and returns. Descriptors of children
  // still running are closed without reaping them.
  ~Reaper() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable()) return;
    stopping_ = true;
    Wake();
    lock.unlock();
    thread_.join();
    for (const Child& c : children_) ::close(c.fd);
    ::close(wake_);
  }

  // False when the child cannot be watched (no process descriptor).
  bool Watch(pid_t pid) {
    // Fails, for example, on kernels without pidfd_open; Reap then falls back to a waiting thread.
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The eventfd and the thread are created lazily, on the first child, under the lock.
    if (!thread_.joinable()) {
      wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (wake_ < 0) {
        ::close(fd);
        return false;
      }
      thread_ = std::thread([this] { Run(); });
    }
    children_.push_back(Child{pid, fd});
    // Makes a poll in progress return, so the next round includes the new descriptor.
    Wake();
    return true;
  }

 private:
  struct Child {
    pid_t pid;
    int fd;
  };

  void Wake() {
    uint64_t one = 1;
    // Adds 1 to the eventfd counter; the result is ignored because a non-zero counter already
    // wakes the poll.
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof(one));
  }

  void Run() {
    for (;;) {
      std::vector<pollfd> fds;
      std::vector<Child> watched;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        fds.push_back({wake_, POLLIN, 0});
        // Takes a copy under the lock so poll runs without mutex_, leaving Watch free to add
        // children.
        watched = children_;
      }
      for (const Child& c : watched) fds.push_back({c.fd, POLLIN, 0});
      // Blocks with no time-out; any error other than EINTR ends the thread for good.
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents) {
        uint64_t count = 0;
        // A read outside semaphore mode resets the counter to zero, so many wakes are drained at
        // once.
        [[maybe_unused]] ssize_t n = ::read(wake_, &count, sizeof(count));
      }
      for (size_t i = 0; i < watched.size(); ++i) {
        if (!fds[i + 1].revents) continue;
        int status = 0;
        pid_t r;
        do {
          // A readable process descriptor means the child ended; WNOHANG keeps this from blocking
          // if it has not.
          r = ::waitpid(watched[i].pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0) continue;  // not ended after all
        {
          std::lock_guard<std::mutex> lock(mutex_);
          // Removed by descriptor, which stays unique while it is open.
          std::erase_if(children_, [&](const Child& c) { return c.fd == watched[i].fd; });
        }
        ::close(watched[i].fd);
        // Called under the lock, so that removing the callback also waits
        // for a call in progress.
        std::lock_guard<std::mutex> guard(callbackMutex);
        // r differs from the pid when waitpid failed, and then no status is reported.
        if (reapedCallback && r == watched[i].pid) reapedCallback(r, status);
      }
    }
  }

  std::mutex mutex_;
  std::vector<Child> children_;
  int wake_ = -1;
  bool stopping_ = false;
  std::thread thread_;
};

Reaper& TheReaper() {
  // A function-local static, so the destructor stops the thread when static objects are destroyed.
  static Reaper reaper;
  return reaper;
}

void Reap(pid_t pid) {
  if (TheReaper().Watch(pid)) return;
  // Without process descriptors: a thread of its own waits for this child.
  std::thread([pid] {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    std::lock_guard<std::mutex> guard(callbackMutex);
    if (reapedCallback && r == pid) reapedCallback(pid, status);
  }).detach();
}

bool Spawn(const std::string& program, const std::vector<std::string>& args, bool searchPath, pid_t* pidOut) {
  std::vector<char*> argv;
  // argv[0] is the program string itself; the pointers stay valid because program and args outlive
  // the spawn call.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child starts with no blocked signals and default handling of the
  // signals a program commonly ignores, whatever this process set up.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Without these flags the mask and default-signal settings in attr are ignored.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = searchPath ? ::posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ)
                      : ::posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  // rc is an error number rather than -1; on failure there is no child to reap.
  if (rc != 0) return false;
  if (pidOut) *pidOut = pid;
  Reap(pid);
  return true;
}

bool FoundOnPath(const std::string& name) {
  // A name with a slash is checked as a path, without searching PATH.
  if (name.find('/') != std::string::npos) return IsExecutableFile(name);
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string_view rest(path);
  while (true) {
    size_t colon = rest.find(':');
    const std::string_view part = rest.substr(0, colon);
    // An empty entry is the current folder.
    const std::string dir = part.empty() ? std::string(".") : std::string(part);
    // For example, PATH "/usr/bin::/bin" tries /usr/bin/name, then ./name, then /bin/name.
    if (IsExecutableFile(dir + "/" + name)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

bool StartProgram(WStringView program, WStringView commandLine, pid_t* pid) {
  std::string path = NativePath(program);
  std::string_view fileName = path;
  // fileName is the last path component, so a folder named like the browser does not match.
  if (auto slash = fileName.rfind('/'); slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  if (EndsWithNoCase(fileName, "iexplore.exe")) return StartBrowser(commandLine, pid);
  if (EndsWithNoCase(path, ".exe")) {
    // For example, "tools/run.exe" becomes "tools/run" when that file is executable; otherwise the
    // ".exe" path is kept.
    std::string ours = path.substr(0, path.size() - 4);
    if (IsExecutableFile(ours)) path = ours;
  }
  if (!IsExecutableFile(path)) return false;
  std::vector<std::string> args;
  // The whole command line becomes one UTF-8 argv entry, with blanks and quotes left as they are.
  if (!commandLine.empty()) args.push_back(WideToUtf8(commandLine));
  return Spawn(path, args, false, pid);
}

bool StartBrowser(WStringView page, pid_t* pid) {
  std::string browser = "xdg-open";
  // An empty DEVICE_BROWSER counts as unset.
  if (const char* env = std::getenv("DEVICE_BROWSER"); env && *env) browser = env;
  if (!FoundOnPath(browser)) return false;
  std::string target = WideToUtf8(page);
  // Text without "://" is taken as a file path and converted like a program path.
  if (target.find("://") == std::string::npos) target = NativePath(page);
  std::vector<std::string> args;
  if (!target.empty()) args.push_back(target);
  // PATH is searched only for a bare name, which matches the check FoundOnPath made.
  return Spawn(browser, args, browser.find('/') == std::string::npos, pid);
}

WString CommandLineFromArguments(int argc, const char* const* argv) {
  std::string line;
  // Starts at 1 to skip the program name and stops at a null entry. {"prog","a b"} and
  // {"prog","a","b"} both give "a b".
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) break;
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return Utf8ToWide(line);
}

void SetChildReapedCallbackForTests(std::function<void(pid_t, int)> callback) {
  std::lock_guard<std::mutex> guard(callbackMutex);
  // Holding callbackMutex here means a callback call in progress on a reaping thread ends before
  // the replacement.
  reapedCallback = std::move(callback);
}

}  // namespace platform
