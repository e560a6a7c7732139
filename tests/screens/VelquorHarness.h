#pragma once
// Runs the real Velquor program and the quote test server as child processes
// for end-to-end tests: a program folder and a device session of the test's
// own, the automation channel, and the server's control port. Every wait is
// bounded; children are killed by their own pid when the test ends.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/net/Address.h"
#include "platform/net/TcpSocket.h"
#include "tests/common/ChildProgram.h"
#include "tests/common/WindowPass.h"
#include "tests/platform/automation/TestJson.h"

namespace velquortest {

namespace fs = std::filesystem;

// A fresh folder for one test. Kept short: the automation socket's path
// inside it must fit a Unix socket address.
inline fs::path UniqueTestFolder() {
  static int counter = 0;
  fs::path p = fs::temp_directory_path() / ("vqv-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
  fs::remove_all(p);
  return p;
}

// The quote test server with its control port.
class QuoteServer {
 public:
  bool Start(const std::vector<std::string>& extraArgs = {}) {
    std::vector<std::string> argv = {VQ_BINARY_DIR "/bin/vq-quote-server", "--port", "0", "--quiet", "--tick-ms", "0"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    if (!process_.Start(argv[0], {argv.begin() + 1, argv.end()})) return false;
    // The server prints each port once it listens there.
    std::string l1, l2;
    if (!process_.ReadLine(l1, testsupport::kStartTimeoutMs) || !process_.ReadLine(l2, testsupport::kStartTimeoutMs)) {
      return false;
    }
    if (l1.rfind("LISTENING ", 0) != 0 || l2.rfind("CONTROL ", 0) != 0) return false;
    port_ = std::stoi(l1.substr(10));
    int control = std::stoi(l2.substr(8));
    return control_.Connect(platform::net::LoopbackAddress(), static_cast<uint16_t>(control),
                            testsupport::kStartTimeoutMs);
  }
  int Port() const { return port_; }
  // Ends the server at once (its port closes with it); Start may follow,
  // say on the same port.
  void Stop() {
    process_.Kill();
    control_.Close();
    buffer_.clear();
  }
  // Sends one control command; returns every line up to and including the
  // final OK / TIMEOUT / ERR line.
  std::vector<std::string> Control(const std::string& command) {
    std::string line = command + "\n";
    std::vector<std::string> lines;
    if (!control_.SendAll(line.data(), line.size(), testsupport::kAnswerTimeoutMs)) return lines;
    for (;;) {
      std::string l;
      if (!testsupport::ReadLine(control_.Fd(), buffer_, l, testsupport::kAnswerTimeoutMs)) return lines;
      lines.push_back(l);
      if (l.rfind("OK", 0) == 0 || l.rfind("TIMEOUT", 0) == 0 || l.rfind("ERR", 0) == 0) return lines;
    }
  }
  std::string Last(const std::string& command) {
    auto lines = Control(command);
    return lines.empty() ? std::string() : lines.back();
  }

 private:
  testsupport::Child process_;
  platform::net::TcpSocket control_;
  int port_ = 0;
  std::string buffer_;
};

// One run of Velquor on a program folder and device session of its own.
class Velquor {
 public:
  Velquor() = default;
  Velquor(const Velquor&) = delete;
  Velquor& operator=(const Velquor&) = delete;
  // A trading client Velquor started from the test's program folder (a
  // trade command with none running) ends with it.
  ~Velquor() {
    process_.Kill();
    if (!programFolder_.empty()) testsupport::KillProgramsRunningFrom((programFolder_ / "Orlinth").string());
  }

  bool Start(const fs::path& root, const std::string& screen = "240x320") {
    programFolder_ = root / "app";
    sessionDir_ = root / "session";
    fs::create_directories(sessionDir_);
    fs::permissions(sessionDir_, fs::perms::owner_all, fs::perm_options::replace);
    // A socket left by an earlier run in this folder must not be mistaken
    // for the new one.
    fs::remove(sessionDir_ / "automation" / "Velquor.sock");
    std::vector<std::string> env = {
        "DEVICE_AUTOMATION=1", "DEVICE_SCREEN=" + screen, "DEVICE_SESSION_DIR=" + sessionDir_.string(),
        "DEVICE_PROGRAM_FOLDER=" + (root / "app").string(), "DEVICE_KEY_DIR=" + (root / "keys").string()};
    for (auto& e : testsupport::DisplayEnvironment(sessionDir_.string())) env.push_back(e);
    if (!process_.Start(VQ_APPDIR "/Velquor", {}, env)) return false;
    // The program answers once it listens on its automation socket and has
    // opened its first window, the sign-in dialog.
    const auto deadline = testsupport::Clock::now() + std::chrono::milliseconds(testsupport::kStartTimeoutMs);
    if (!client_.Connect((sessionDir_ / "automation" / "Velquor.sock").string(), testsupport::kStartTimeoutMs)) {
      return false;
    }
    return testsupport::Eventually(testsupport::MsLeft(deadline), [&](int msLeft) {
      Idle(msLeft);
      const testjson::Value windows = Ask("windows", msLeft);
      for (const auto& w : windows["windows"].a) {
        if (w["title"].s == "Tarvo无线") dialog_ = std::to_string(static_cast<long long>(w["handle"].n));
      }
      return !dialog_.empty();
    });
  }

  testjson::Value Ask(const std::string& request, int timeoutMs = testsupport::kAnswerTimeoutMs) {
    testjson::Value reply = testjson::Parse(client_.Request(request, timeoutMs));
    testsupport::KeepShotOf("Velquor", request, reply,
                            [&](const std::string& r) { return testjson::Parse(client_.Request(r, timeoutMs)); });
    return reply;
  }
  bool Ok(const std::string& request) { return Ask(request)["ok"].b; }
  const std::string& Dialog() const { return dialog_; }

  // Waits until the program has handled everything queued and painted. The
  // channel gives up on a user-interface thread busy past its own bound (a
  // sign-in waits out the server's reply time-out there) and answers "not
  // idle": ask again until the deadline. False when the program does not
  // answer at all (it may have ended).
  bool Idle(int timeoutMs = testsupport::kStartTimeoutMs) {
    bool idle = false;
    testsupport::Eventually(timeoutMs, [&](int msLeft) {
      const testjson::Value reply = Ask("idle", msLeft);
      idle = reply["ok"].b;
      return idle || reply.kind != testjson::Value::Object;
    });
    return idle;
  }

  // A tap arrives as stylus input through the queue: each action waits
  // until the program has handled it, so that the next one (typed text goes
  // to whatever has the focus) sees its effect.
  // (The program may end with the tap: then "idle" gets no answer.)
  bool Click(int id) {
    bool ok = Ok("click " + dialog_ + " " + std::to_string(id));
    Idle();
    return ok;
  }
  // Types into an edit control.
  bool Type(int id, const std::string& text) { return Click(id) && Ok("text " + text) && Idle(); }
  testjson::Value Tree(const std::string& handle) {
    Idle();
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
    Idle();
    std::vector<testjson::Value> out;
    const testjson::Value windows = Ask("windows");
    for (const auto& w : windows["windows"].a) {
      if (w["title"].s != "Tarvo无线" && w["class"].s != "MenuBar") out.push_back(w);
    }
    return out;
  }
  int WaitExit(int timeoutMs = testsupport::kAnswerTimeoutMs) { return process_.WaitExit(timeoutMs); }
  bool Running() { return process_.Running(); }
  pid_t Pid() const { return process_.Pid(); }
  // After a successful sign-in the main quote dialog runs: same caption,
  // another window. Its handle once it shows, or "" when it did not in time.
  std::string WaitMainDialog(int timeoutMs = testsupport::kStartTimeoutMs) {
    std::string main;
    testsupport::Eventually(timeoutMs, [&](int msLeft) {
      Idle(msLeft);
      const testjson::Value windows = Ask("windows", msLeft);
      for (const auto& w : windows["windows"].a) {
        std::string handle = std::to_string(static_cast<long long>(w["handle"].n));
        if (w["title"].s == "Tarvo无线" && handle != dialog_) main = handle;
      }
      return !main.empty();
    });
    return main;
  }
  // Cancel ends the main dialog, and the program with it, at once.
  bool EndMainDialog(int timeoutMs = testsupport::kStartTimeoutMs) {
    const std::string main = WaitMainDialog(timeoutMs);
    return !main.empty() && Ok("command " + main + " 2");
  }

 private:
  testsupport::Child process_;
  testsupport::AutomationClient client_;
  fs::path sessionDir_;
  fs::path programFolder_;
  std::string dialog_;
};

}  // namespace velquortest
