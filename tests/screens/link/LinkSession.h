#pragma once
// A device session for the link tests and other programs' windows in it.
//
// The process joins one session folder of its own for its whole life (the
// session is a process-wide singleton); each test's peers are helper
// processes that register a window under a class and title, print every
// message posted to it and post on request.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/automation/DeviceShell.h"
#include "tests/common/ChildProgram.h"

namespace linktest {

// Joins the process's session (created on first use, removed at exit).
inline void JoinTestSession() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/vq-link-XXXXXX";
    std::string root = ::mkdtemp(tmpl) ? tmpl : "";
    ::setenv("DEVICE_SESSION_DIR", (root + "/session").c_str(), 1);
    std::atexit([] {
      std::error_code ec;
      if (const char* d = std::getenv("DEVICE_SESSION_DIR"))
        std::filesystem::remove_all(std::filesystem::path(d).parent_path(), ec);
    });
    return root;
  }();
  ASSERT_FALSE(dir.empty());
  std::string error;
  ASSERT_TRUE(platform::DeviceShell::JoinSession(&error)) << error;
}

// Another program's top-level window.
class PeerWindow {
 public:
  // Registers the window; fails the test when the helper does not answer.
  void Start(const std::string& className, const std::string& title) {
    ASSERT_TRUE(child_.Start(DEVICE_SESSION_HELPER, {"window", className, title}));
    std::string line;
    ASSERT_TRUE(child_.ReadLine(line));
    ASSERT_EQ(line.rfind("handle=", 0), 0u) << line;
    handle_ = static_cast<uint32_t>(std::stoul(line.substr(7)));
  }
  uint32_t Handle() const { return handle_; }
  pid_t Pid() const { return child_.Pid(); }

  // The next message posted to the window: "<message> <wParam> <lParam>".
  std::string NextMessage() {
    std::string line;
    for (;;) {
      if (!Read(line)) return "no message";
      const std::string prefix = "msg " + std::to_string(handle_) + " ";
      if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
      if (line.rfind("activate ", 0) == 0) continue;  // requests to come forward: see NextLine
      return "unexpected: " + line;
    }
  }
  // The next line, whatever it is (messages and activation requests).
  std::string NextLine() {
    std::string line;
    return Read(line) ? line : "no line";
  }
  // Posts from this other program; true when the session took it.
  bool Post(uint32_t window, uint32_t message, uint64_t wParam, int64_t lParam) {
    child_.WriteLine("post " + std::to_string(window) + " " + std::to_string(message) + " " + std::to_string(wParam) +
                     " " + std::to_string(lParam));
    std::string line;
    for (;;) {
      if (!child_.ReadLine(line)) return false;
      if (line == "posted") return true;
      if (line == "not posted") return false;
      pending_.push_back(line);
    }
  }
  // Ends the program (its window leaves the session with it).
  void End() {
    child_.CloseStdin();
    int status = 0;
    EXPECT_TRUE(child_.Wait(status));
  }
  void Kill() { child_.Kill(); }

 private:
  bool Read(std::string& line) {
    if (!pending_.empty()) {
      line = pending_.front();
      pending_.erase(pending_.begin());
      return true;
    }
    return child_.ReadLine(line);
  }

  testsupport::Child child_;
  uint32_t handle_ = 0;
  std::vector<std::string> pending_;
};

}  // namespace linktest
