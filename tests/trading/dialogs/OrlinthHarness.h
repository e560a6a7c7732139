#pragma once
// Runs the real Orlinth program headless, with the automation channel, on a
// program folder and device session of the test's own. Start returns once
// the program answers on its channel and shows its sign-in dialog; every
// wait is bounded and the child is killed by its own pid when the harness
// goes.
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/ChildProgram.h"
#include "tests/common/WindowPass.h"
#include "tests/platform/automation/TestJson.h"
#include "tests/screens/VelquorHarness.h"

namespace orlinthtest {

namespace fs = std::filesystem;

inline constexpr char kLoginTitle[] = "无线交易登录";
inline constexpr char kSitesTitle[] = "站点设置";
inline constexpr char kMainTitle[] = "无线交易";
inline constexpr int kSignInButton = 1019;
inline constexpr int kMenuExitCommand = 32811;

inline std::string HandleOf(const testjson::Value& window) {
  return std::to_string(static_cast<long long>(window["handle"].n));
}

class Orlinth {
 public:
  Orlinth() = default;
  Orlinth(const Orlinth&) = delete;
  Orlinth& operator=(const Orlinth&) = delete;
  // An Orlinth that another program started ends by its pid here too.
  ~Orlinth() {
    if (attachedPid_ > 0 && Running()) {
      ::kill(attachedPid_, SIGKILL);
      WaitExit(testsupport::kAnswerTimeoutMs);  // its single-instance lock goes with it
    }
  }

  // Takes over an Orlinth that another program started (its pid from the
  // session's window list) once it answers on its channel and shows its
  // sign-in dialog.
  bool Attach(const fs::path& root, pid_t pid) {
    attachedPid_ = pid;
    attachedEnd_ = testsupport::ProcessEnd(pid);
    socket_ = (root / "session" / "automation" / "Orlinth.sock").string();
    if (!ConnectWhenAnswering(testsupport::kStartTimeoutMs)) return false;
    dialog_ = WaitForWindow(kLoginTitle);
    return !dialog_.empty();
  }

  // root holds "app" (the program folder), "session" and "keys".
  // `env` adds to the program's environment (TZ=...).
  bool Start(const fs::path& root, const std::string& screen = "240x320", const std::vector<std::string>& args = {},
             const std::vector<std::string>& env = {}) {
    const fs::path session = root / "session";
    fs::create_directories(session);
    fs::permissions(session, fs::perms::owner_all, fs::perm_options::replace);
    std::vector<std::string> environment = {
        "DEVICE_AUTOMATION=1", "DEVICE_SCREEN=" + screen, "DEVICE_SESSION_DIR=" + session.string(),
        "DEVICE_PROGRAM_FOLDER=" + (root / "app").string(), "DEVICE_KEY_DIR=" + (root / "keys").string()};
    for (auto& e : testsupport::DisplayEnvironment(session.string())) environment.push_back(e);
    environment.insert(environment.end(), env.begin(), env.end());
    if (!process_.Start(VQ_APPDIR "/Orlinth", args, environment)) {
      return false;
    }
    socket_ = (session / "automation" / "Orlinth.sock").string();
    if (!ConnectWhenAnswering(testsupport::kStartTimeoutMs)) return false;
    dialog_ = WaitForWindow(kLoginTitle);
    return !dialog_.empty();
  }

  testjson::Value Ask(const std::string& request, int timeoutMs = 20000) {
    if (!client_) return testjson::Value{};
    testjson::Value reply = testjson::Parse(client_->Request(request, timeoutMs));
    testsupport::KeepShotOf("Orlinth", request, reply,
                            [&](const std::string& r) { return testjson::Parse(client_->Request(r, timeoutMs)); });
    return reply;
  }
  bool Ok(const std::string& request) { return Ask(request)["ok"].b; }
  const std::string& Dialog() const { return dialog_; }

  // The handle of the first top-level window with this title, waiting (up
  // to the answer deadline) for it to show.
  std::string WaitForWindow(const std::string& title) {
    std::string found;
    testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      for (const auto& w : Windows())
        if (w["title"].s == title) found = HandleOf(w);
      return !found.empty() || !Running();
    });
    return found;
  }
  std::vector<testjson::Value> Windows() {
    Ask("idle");
    return Ask("windows")["windows"].a;
  }

  // Each action waits until the program has handled it, so that the next
  // one sees its effect. (A tap that ends the program gets no "idle".)
  bool Click(const std::string& window, int id) {
    bool ok = Ok("click " + window + " " + std::to_string(id));
    Ask("idle");
    return ok;
  }
  bool Click(int id) { return Click(dialog_, id); }
  // A tap or command that ends the program: nothing waits for its handling
  // (a request still queued would only be answered by the program's end).
  bool ClickToEnd(int id) { return Ok("click " + dialog_ + " " + std::to_string(id)); }
  bool CommandToEnd(int id) { return Ok("command " + dialog_ + " " + std::to_string(id)); }
  bool Command(const std::string& window, int id) {
    bool ok = Ok("command " + window + " " + std::to_string(id));
    Ask("idle");
    return ok;
  }
  bool Key(const std::string& key) { return Ok("key " + key) && Ok("idle"); }
  // Puts `text` in place of an edit's text: the caret to the end, the old
  // text rubbed out, the new one typed.
  // The field's text replaced by typing, as a user would. The program may
  // set the field itself meanwhile (a quote snapshot sets the price), so
  // the typing is done again until the field shows what was typed.
  bool Replace(const std::string& window, int id, const std::string& text) {
    bool failed = false;
    const bool shown = testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      if (!Click(window, id)) return failed = true;
      const size_t old = platform::Utf8ToWide(Control(window, id)["text"].s).size();
      for (size_t i = 0; i < old; ++i)
        if (!Ok("key right")) return failed = true;
      for (size_t i = 0; i < old; ++i)
        if (!Ok("key backspace")) return failed = true;
      if ((!text.empty() && !Ok("text " + text)) || !Ok("idle")) return failed = true;
      return Control(window, id)["text"].s == text;
    });
    return shown && !failed;
  }
  bool Type(int id, const std::string& text) { return Replace(dialog_, id, text); }

  testjson::Value Tree(const std::string& handle) {
    Ask("idle");
    return Ask("tree " + handle)["window"];
  }
  testjson::Value Control(const std::string& window, int id) {
    const testjson::Value tree = Tree(window);
    for (const auto& c : tree["children"].a)
      if (c["id"].Int() == id) return c;
    return {};
  }
  testjson::Value Control(int id) { return Control(dialog_, id); }
  std::string Text(int id) { return Control(id)["text"].s; }
  // Every text in a window's tree (a message box's text is one of them).
  std::vector<std::string> Texts(const std::string& handle) {
    std::vector<std::string> out;
    std::function<void(const testjson::Value&)> walk = [&](const testjson::Value& n) {
      out.push_back(n["text"].s);
      for (const auto& c : n["children"].a) walk(c);
    };
    walk(Tree(handle));
    return out;
  }

  // After a tap on "登陆": waits for the order screen, which then stands for
  // the program's dialog. False when the sign-in did not lead there.
  bool ReachMain() {
    const std::string main = WaitForWindow(kMainTitle);
    if (main.empty()) return false;
    dialog_ = main;
    Ask("idle");
    return true;
  }
  // Signs in with what the dialog holds and waits for the order screen.
  bool SignInToMain() { return Ok("click " + dialog_ + " " + std::to_string(kSignInButton)) && ReachMain(); }
  // "退出" on the order screen, then the program's end.
  int ExitFromMain(int timeoutMs) {
    if (!CommandToEnd(kMenuExitCommand)) return -1;
    return WaitExit(timeoutMs);
  }

  // For an Orlinth another program started: 0 once it has gone, -1 while it runs.
  int WaitExit(int timeoutMs) {
    if (attachedPid_ <= 0) return process_.WaitExit(timeoutMs);
    if (attachedEnd_.Valid()) return attachedEnd_.Wait(timeoutMs) ? 0 : -1;
    return testsupport::Eventually(timeoutMs, [&](int) { return !Running(); }) ? 0 : -1;
  }
  bool Running() {
    if (attachedPid_ <= 0) return process_.Running();
    // Its parent reaps it; until then it stands as a zombie, which has ended
    // too once every thread has (the last one closes its files and locks).
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(attachedPid_) + "/task", ec)) {
      const char state = testsupport::ProcState(attachedPid_, "task/" + task.path().filename().string() + "/stat");
      if (state != 0 && state != 'Z' && state != 'X') return true;
    }
    return false;
  }
  pid_t Pid() const { return attachedPid_ > 0 ? attachedPid_ : process_.Pid(); }

 private:
  // The program answers once it listens on its channel and has handled
  // what its start queued.
  bool ConnectWhenAnswering(int timeoutMs) {
    auto client = std::make_unique<testsupport::AutomationClient>();
    if (!client->Connect(socket_, timeoutMs) || client->Request("idle").empty()) return false;
    client_ = std::move(client);
    return true;
  }

  testsupport::Child process_;
  pid_t attachedPid_ = 0;
  testsupport::ProcessEnd attachedEnd_;  // readable once the attached Orlinth has ended
  std::unique_ptr<testsupport::AutomationClient> client_;
  std::string socket_;
  std::string dialog_;
};

}  // namespace orlinthtest
