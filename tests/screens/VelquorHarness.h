#pragma once
// Runs the real Velquor program and the quote test server as child processes
// for end-to-end tests: a program folder and a device session of the test's
// own, the automation channel, and the server's control port. Every wait is
// bounded; children are killed by their own pid when the test ends.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/net/Address.h"
#include "platform/net/TcpSocket.h"
#include "tests/platform/automation/ChildProgram.h"
#include "tests/platform/automation/TestJson.h"

namespace velquortest {

namespace fs = std::filesystem;

// A child with arguments, extra environment and its standard output piped.
class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() { Kill(); }

  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (auto& e : extraEnv) env.push_back(e);
    std::vector<char*> envp, args;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = argv;
    for (auto& s : a) args.push_back(s.data());
    args.push_back(nullptr);
    int rc = posix_spawn(&pid_, a[0].c_str(), &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    out_ = fds[0];
    if (rc != 0) pid_ = -1;
    return rc == 0;
  }
  bool ReadLine(std::string& line, int timeoutMs = 10000) {
    return testchild::ReadLine(out_, buffer_, line, timeoutMs);
  }
  pid_t Pid() const { return pid_; }
  // The exit code once the process ended within the time-out; -1 otherwise.
  int WaitExit(int timeoutMs) {
    if (pid_ <= 0) return exit_;
    std::string line;
    while (testchild::ReadLine(out_, buffer_, line, timeoutMs)) {
    }
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_;
  }
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
      return false;
    }
    return true;
  }
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int exit_ = -1;
  std::string buffer_;
};

// A fresh folder for one test. Kept short: the automation socket's path
// inside it must fit a Unix socket address.
inline fs::path UniqueTestFolder() {
  static int counter = 0;
  fs::path p = fs::temp_directory_path() / ("vqv-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
  fs::remove_all(p);
  return p;
}

// Waits until `file` exists, watching its folder and the folder's parent
// with inotify (the folder may not exist yet).
inline bool WaitForFile(const fs::path& file, int timeoutMs) {
  int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool found = false;
  for (;;) {
    inotify_add_watch(fd, file.parent_path().parent_path().c_str(), IN_CREATE | IN_MOVED_TO);
    inotify_add_watch(fd, file.parent_path().c_str(), IN_CREATE | IN_MOVED_TO);
    if (fs::exists(file)) {
      found = true;
      break;
    }
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) > 0) {
      char buf[4096];
      while (read(fd, buf, sizeof buf) > 0) {
      }
    }
  }
  close(fd);
  return found;
}

// The quote test server with its control port.
class QuoteServer {
 public:
  bool Start(const std::vector<std::string>& extraArgs = {}) {
    std::vector<std::string> argv = {VQ_BINARY_DIR "/bin/vq-quote-server", "--port", "0", "--quiet", "--tick-ms", "0"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    if (!process_.Start(argv, {})) return false;
    std::string l1, l2;
    if (!process_.ReadLine(l1) || !process_.ReadLine(l2)) return false;
    if (l1.rfind("LISTENING ", 0) != 0 || l2.rfind("CONTROL ", 0) != 0) return false;
    port_ = std::stoi(l1.substr(10));
    int control = std::stoi(l2.substr(8));
    return control_.Connect(platform::net::LoopbackAddress(), static_cast<uint16_t>(control), 5000);
  }
  int Port() const { return port_; }
  // Sends one control command; returns every line up to and including the
  // final OK / TIMEOUT / ERR line.
  std::vector<std::string> Control(const std::string& command) {
    std::string line = command + "\n";
    std::vector<std::string> lines;
    if (!control_.SendAll(line.data(), line.size(), 5000)) return lines;
    for (;;) {
      std::string l;
      if (!testchild::ReadLine(control_.Fd(), buffer_, l, 10000)) return lines;
      lines.push_back(l);
      if (l.rfind("OK", 0) == 0 || l.rfind("TIMEOUT", 0) == 0 || l.rfind("ERR", 0) == 0) return lines;
    }
  }
  std::string Last(const std::string& command) {
    auto lines = Control(command);
    return lines.empty() ? std::string() : lines.back();
  }

 private:
  Process process_;
  platform::net::TcpSocket control_;
  int port_ = 0;
  std::string buffer_;
};

// One run of Velquor on a program folder and device session of its own.
class Velquor {
 public:
  bool Start(const fs::path& root, const std::string& screen = "240x320") {
    sessionDir_ = root / "session";
    fs::create_directories(sessionDir_);
    fs::permissions(sessionDir_, fs::perms::owner_all, fs::perm_options::replace);
    // A socket left by an earlier run in this folder must not be mistaken
    // for the new one.
    fs::remove(sessionDir_ / "automation" / "Velquor.sock");
    if (!process_.Start(
            {VQ_APPDIR "/Velquor"},
            {"DEVICE_AUTOMATION=1", "DEVICE_DISPLAY=headless", "DEVICE_SCREEN=" + screen,
             "DEVICE_SESSION_DIR=" + sessionDir_.string(), "DEVICE_PROGRAM_FOLDER=" + (root / "app").string(),
             "DEVICE_KEY_DIR=" + (root / "keys").string()})) {
      return false;
    }
    fs::path sock = sessionDir_ / "automation" / "Velquor.sock";
    if (!WaitForFile(sock, 10000) || !client_.ConnectWithin(sock.string(), 10000)) return false;
    // The sign-in dialog is the program's first window.
    for (int i = 0; i < 100 && dialog_.empty(); ++i) {
      Ask("idle");
      const testjson::Value windows = Ask("windows");
      for (const auto& w : windows["windows"].a) {
        if (w["title"].s == "Tarvo无线") dialog_ = std::to_string(static_cast<long long>(w["handle"].n));
      }
    }
    return !dialog_.empty();
  }

  testjson::Value Ask(const std::string& request, int timeoutMs = 20000) {
    return testjson::Parse(client_.Request(request, timeoutMs));
  }
  bool Ok(const std::string& request) { return Ask(request)["ok"].b; }
  const std::string& Dialog() const { return dialog_; }

  // A tap arrives as stylus input through the queue: each action waits
  // until the program has handled it, so that the next one (typed text goes
  // to whatever has the focus) sees its effect.
  // (The program may end with the tap: then "idle" gets no answer.)
  bool Click(int id) {
    bool ok = Ok("click " + dialog_ + " " + std::to_string(id));
    Ask("idle");
    return ok;
  }
  // Types into an edit control.
  bool Type(int id, const std::string& text) { return Click(id) && Ok("text " + text) && Ok("idle"); }
  testjson::Value Tree(const std::string& handle) {
    Ask("idle");
    return Ask("tree " + handle)["window"];
  }
  testjson::Value Control(int id) {
    testjson::Value tree = Tree(dialog_);
    for (const auto& c : tree["children"].a) {
      if (c["id"].Int() == id) return c;
    }
    return {};
  }
  std::string Text(int id) { return Control(id)["text"].s; }
  // Top-level windows other than the sign-in dialog and menu bars.
  std::vector<testjson::Value> OtherWindows() {
    Ask("idle");
    std::vector<testjson::Value> out;
    const testjson::Value windows = Ask("windows");
    for (const auto& w : windows["windows"].a) {
      if (w["title"].s != "Tarvo无线" && w["class"].s != "MenuBar") out.push_back(w);
    }
    return out;
  }
  int WaitExit(int timeoutMs) { return process_.WaitExit(timeoutMs); }
  bool Running() { return process_.Running(); }
  pid_t Pid() const { return process_.Pid(); }
  // After a successful sign-in the main quote dialog (same caption, another
  // window) runs; Cancel ends it, and the program with it, at once.
  bool EndMainDialog(int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      Ask("idle");
      const testjson::Value windows = Ask("windows");
      for (const auto& w : windows["windows"].a) {
        std::string handle = std::to_string(static_cast<long long>(w["handle"].n));
        if (w["title"].s == "Tarvo无线" && handle != dialog_) return Ok("command " + handle + " 2");
      }
    }
    return false;
  }

 private:
  Process process_;
  testchild::AutomationClient client_;
  fs::path sessionDir_;
  std::string dialog_;
};

}  // namespace velquortest
