// The end signals of the real programs, Velquor and Orlinth, run headless
// with the automation channel: SIGTERM, SIGINT and SIGHUP end a program in
// order (its sign-in ends as a Cancel would and it exits with 128 plus the
// signal's number), except one that was ignored when it started, which
// stays ignored: started under nohup (SIGHUP ignored) or as a script's
// background job (SIGINT ignored), it runs on when that signal comes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "tests/common/ChildProgram.h"
#include "tests/common/WindowPass.h"
#include "tests/platform/automation/TestJson.h"

namespace {

namespace fs = std::filesystem;

struct Program {
  const char* name;
  const char* signInTitle;  // the first window it shows
};
const Program kPrograms[] = {{"Velquor", "Tarvo无线"}, {"Orlinth", "无线交易登录"}};

// Ignores a signal in this process while it lives, so that a program
// started meanwhile starts with it ignored, as nohup (SIGHUP) and a shell
// starting a background job (SIGINT) start it. 0: nothing ignored.
class IgnoredAtStart {
 public:
  explicit IgnoredAtStart(int signal) : signal_(signal) {
    if (signal_ == 0) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(signal_, &ignore, &previous_);
  }
  ~IgnoredAtStart() {
    if (signal_ != 0) ::sigaction(signal_, &previous_, nullptr);
  }
  IgnoredAtStart(const IgnoredAtStart&) = delete;
  IgnoredAtStart& operator=(const IgnoredAtStart&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

// Whether the signal is in a signal mask line ("SigIgn:", "SigCgt:") of
// /proc/<pid>/status: what the process ignores and what it handles.
bool InMask(pid_t pid, const std::string& field, int signal) {
  std::string status;
  if (!testsupport::ReadProcFile(pid, "status", status)) return false;
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(field, 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(field.size()), nullptr, 16);
    return (mask >> (signal - 1)) & 1;
  }
  return false;
}

const char* Name(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "none";
  }
}

class ProgramEndSignals : public ::testing::Test {
 protected:
  void TearDown() override {
    std::error_code ignored;
    for (const auto& root : roots_) fs::remove_all(root, ignored);
  }

  // Starts the program with `ignored` ignored (0: none) on a program folder
  // and device session of its own and waits until it shows its sign-in; its
  // automation channel in `client`.
  void Start(const Program& program, int ignored, testsupport::Child& child, testsupport::AutomationClient& client) {
    // Kept short: the automation socket's path must fit a Unix socket address.
    const fs::path root =
        fs::temp_directory_path() / ("vqe-" + std::to_string(getpid()) + "-" + std::to_string(roots_.size()));
    fs::remove_all(root);
    roots_.push_back(root);
    const fs::path session = root / "session";
    fs::create_directories(root / "app");
    fs::create_directories(session);
    fs::permissions(session, fs::perms::owner_all, fs::perm_options::replace);
    std::vector<std::string> env = {"DEVICE_AUTOMATION=1", "DEVICE_SESSION_DIR=" + session.string(),
                                    "DEVICE_PROGRAM_FOLDER=" + (root / "app").string(),
                                    "DEVICE_KEY_DIR=" + (root / "keys").string()};
    for (auto& e : testsupport::DisplayEnvironment(session.string())) env.push_back(e);
    {
      IgnoredAtStart ignoring(ignored);
      ASSERT_TRUE(child.Start(std::string(VQ_APPDIR "/") + program.name, {}, env));
    }
    ASSERT_TRUE(client.Connect((session / "automation" / (std::string(program.name) + ".sock")).string()))
        << "no automation channel";
    ASSERT_TRUE(ShowsSignIn(program, client, testsupport::kStartTimeoutMs)) << "no sign-in dialog";
  }

  static bool ShowsSignIn(const Program& program, testsupport::AutomationClient& client, int timeoutMs) {
    return testsupport::Eventually(timeoutMs, [&](int msLeft) {
      testjson::Parse(client.Request("idle", msLeft));
      const testjson::Value windows = testjson::Parse(client.Request("windows", msLeft));
      for (const auto& w : windows["windows"].a)
        if (w["title"].s == program.signInTitle && w["visible"].b) return true;
      return false;
    });
  }

  std::vector<fs::path> roots_;
};

TEST_F(ProgramEndSignals, OneIgnoredAtTheStartStaysIgnoredAndTheOthersEndTheProgramInOrder) {
  struct Case {
    int ignored;  // at the program's start; 0: none
    int sent;
  } cases[] = {
      {0, SIGHUP},      {0, SIGINT},       // started plainly
      {SIGHUP, SIGHUP}, {SIGHUP, SIGINT},  // under nohup
      {SIGINT, SIGINT}, {SIGINT, SIGHUP},  // as a script's background job
  };
  for (const Program& program : kPrograms) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program.name) + " started with " + Name(c.ignored) + " ignored, sent " + Name(c.sent));
      testsupport::Child child;
      testsupport::AutomationClient client;
      ASSERT_NO_FATAL_FAILURE(Start(program, c.ignored, child, client));
      // The signal ignored at the start is left as it was; the others are
      // the program's.
      for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(Name(signal));
        EXPECT_EQ(InMask(child.Pid(), "SigIgn:", signal), signal == c.ignored);
        EXPECT_EQ(InMask(child.Pid(), "SigCgt:", signal), signal != c.ignored);
      }
      ASSERT_EQ(::kill(child.Pid(), c.sent), 0);
      int endedBy = c.sent;
      if (c.sent == c.ignored) {
        // It runs on and answers; SIGTERM then ends it, and its exit code
        // tells that SIGTERM was the first signal it took.
        EXPECT_TRUE(ShowsSignIn(program, client, testsupport::kAnswerTimeoutMs)) << "it does not answer";
        EXPECT_TRUE(child.Running()) << "it ended";
        ASSERT_EQ(::kill(child.Pid(), SIGTERM), 0);
        endedBy = SIGTERM;
      }
      int status = 0;
      ASSERT_TRUE(child.Wait(status)) << "still running";
      // In order: its own exit with 128 plus the signal's number, not the
      // signal's default action.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + endedBy)
          << (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                : "ended by signal " + std::to_string(WTERMSIG(status)));
    }
  }
}

}  // namespace
