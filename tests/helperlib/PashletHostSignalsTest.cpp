// A program that loads Pashlet keeps its own end signals: a SIGTERM while
// the connect dialog shows does to the host what the host's own handling
// says (its handler runs, or nothing happens, or it ends) and nothing to the
// dialog, and a second dialog shows in front of the device session as the
// first did. The host is a C program started by the test, without a
// default route where the machine allows a network namespace of its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "helperlib/PashletResources.h"
#include "platform/base/CodePage.h"
#include "platform/device/WindowRegistry.h"
#include "tests/common/ChildProgram.h"
#include "tests/common/SessionFolder.h"
#include "tests/platform/automation/TestJson.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCaption = "Tarvo无线行情";
// Longer than the three seconds a program told to end is given before it
// is ended at once.
constexpr int kPastTheGraceMs = 4000;

// The device session this test process shares with its hosts; it watches
// the session's front as another program of the session would.
const fs::path kSessionDir = fs::temp_directory_path() / ("vq-pashlet-host-" + std::to_string(getpid()));
const bool kSessionSet = [] {
  setenv("DEVICE_SESSION_DIR", kSessionDir.c_str(), 1);
  testsupport::RemoveAtExit(kSessionDir);
  return true;
}();

class Host {
 public:
  // Starts the host with its SIGTERM handling ("handler", "ignore" or
  // "default").
  void Start(const std::string& handling) {
    ASSERT_TRUE(process_.Start(
        PASHLET_SIGNAL_HOST, {handling},
        {"DEVICE_SESSION_DIR=" + kSessionDir.string(), "DEVICE_DISPLAY=headless", "DEVICE_AUTOMATION=1"}));
    std::string line;
    ASSERT_TRUE(process_.ReadLine(line, testsupport::kStartTimeoutMs)) << "the host did not start";
    ASSERT_EQ(line.rfind("ready ", 0), 0u) << line;
    // Without a route the dialog asks for the Internet and shows that there
    // is no path; where the host could not leave the machine's network, it
    // asks for a destination it has no request for, and shows all the same.
    noRoute_ = line == "ready no-route";
    destination_ = noRoute_ ? 0 : 2;
  }

  // Asks for a connection and waits until its dialog shows in front of the
  // session; its handle.
  std::string ShowDialog() {
    process_.WriteLine("connect " + std::to_string(destination_));
    if (!client_.Connect((kSessionDir / "automation" / "Pashlet.sock").string())) {
      ADD_FAILURE() << "the dialog's automation channel does not answer";
      return "";
    }
    std::string dialog;
    testsupport::Eventually(testsupport::kStartTimeoutMs, [&](int msLeft) {
      Ask("idle", msLeft);
      const testjson::Value windows = Ask("windows", msLeft);
      for (const auto& w : windows["windows"].a)
        if (w["title"].s == kCaption) dialog = std::to_string(static_cast<long long>(w["handle"].n));
      return !dialog.empty();
    });
    EXPECT_FALSE(dialog.empty()) << "no connect dialog";
    if (dialog.empty()) return "";
    EXPECT_TRUE(InFront(dialog)) << "the dialog is not in front of the session";
    if (noRoute_) {
      EXPECT_EQ(Status(dialog), "CONNMGR_STATUS_NOPATHTODESTINATION");
    }
    return dialog;
  }

  // Whether that dialog of the host's is listed in the session as shown
  // and the host owns the session's front (its windows take the keys; its
  // menu bar, shown with the dialog, may be the first of them), as every
  // program of the session sees it.
  bool InFront(const std::string& dialog) {
    return testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      auto& session = platform::WindowRegistry::Instance();
      const auto front = session.FrontWindow();
      if (!front || front->pid != process_.Pid()) return false;
      for (const auto& w : session.List())
        if (std::to_string(w.handle) == dialog) return w.visible && platform::WideToUtf8(w.title) == kCaption;
      return false;
    });
  }

  // Whether the host still shows that dialog.
  bool Shows(const std::string& dialog) {
    Ask("idle");
    const testjson::Value windows = Ask("windows");
    for (const auto& w : windows["windows"].a)
      if (std::to_string(static_cast<long long>(w["handle"].n)) == dialog) return w["visible"].b;
    return false;
  }

  // Cancels the dialog as its menu does; ConnectGPRS then returns 0.
  void Cancel(const std::string& dialog) {
    EXPECT_TRUE(Ask("command " + dialog + " " + std::to_string(pashlet::IDM_CONNECT_CANCEL))["ok"].b);
    std::string line;
    EXPECT_TRUE(process_.ReadLine(line)) << "ConnectGPRS did not return";
    EXPECT_EQ(line, "connect returned 0");
  }

  testsupport::Child& Process() { return process_; }

 private:
  testjson::Value Ask(const std::string& request, int timeoutMs = testsupport::kAnswerTimeoutMs) {
    return testjson::Parse(client_.Request(request, timeoutMs));
  }
  std::string Status(const std::string& dialog) {
    std::string text;
    testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      Ask("idle");
      const testjson::Value tree = Ask("tree " + dialog);
      for (const auto& c : tree["window"]["children"].a)
        if (c["id"].Int() == pashlet::IDC_CONNECT_STATUS) text = c["text"].s;
      return text == "CONNMGR_STATUS_NOPATHTODESTINATION";
    });
    return text;
  }

  testsupport::Child process_;
  testsupport::AutomationClient client_;
  bool noRoute_ = false;
  int destination_ = 2;
};

// SIGTERM while the connect dialog shows, to hosts that handle it each their
// own way: the host's way is what happens, the dialog is not cancelled,
// nothing ends the host a few seconds later, and the next dialog shows in
// front of the session as the first did.
TEST(PashletHost, KeepsItsOwnEndSignalsWhileTheConnectDialogShows) {
  struct Case {
    const char* handling;
    bool ends;                 // SIGTERM ends the host (its default action)
    const char* expectedLine;  // what the host says at once, or nullptr
  } cases[] = {
      {"handler", false, "own handler ran"},
      {"ignore", false, nullptr},
      {"default", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handling);
    [&] {
      Host host;
      ASSERT_NO_FATAL_FAILURE(host.Start(c.handling));
      const std::string first = host.ShowDialog();
      ASSERT_FALSE(first.empty());

      ASSERT_EQ(::kill(host.Process().Pid(), SIGTERM), 0);
      if (c.ends) {
        int status = 0;
        ASSERT_TRUE(host.Process().Wait(status)) << "the host runs on after SIGTERM";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "not ended by its SIGTERM: " << status;
        return;
      }
      std::string line;
      if (c.expectedLine) {
        ASSERT_TRUE(host.Process().ReadLine(line)) << "the host said nothing";
        EXPECT_EQ(line, c.expectedLine);
      }
      // Past the time a program told to end is given, ConnectGPRS has not
      // returned and the host runs on.
      bool returned = line.rfind("connect returned", 0) == 0;
      if (!returned && host.Process().ReadLine(line, kPastTheGraceMs)) {
        ADD_FAILURE() << "the host said: " << line;
        returned = line.rfind("connect returned", 0) == 0;
      }
      ASSERT_TRUE(host.Process().Running()) << "the host ended";
      if (returned) {
        ADD_FAILURE() << "the signal ended the dialog";
      } else {
        EXPECT_TRUE(host.Shows(first)) << "the dialog ended";
        EXPECT_TRUE(host.InFront(first)) << "the dialog left the front of the session";
        host.Cancel(first);
      }

      const std::string second = host.ShowDialog();
      ASSERT_FALSE(second.empty());
      host.Cancel(second);
      host.Process().WriteLine("quit");
      EXPECT_EQ(host.Process().WaitExit(), 0);
    }();
  }
}

}  // namespace
