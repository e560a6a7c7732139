#pragma once
#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"

namespace platform::testing {

// Gives each test a session directory of its own (DEVICE_SESSION_DIR), removed afterwards.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the helper process with the given arguments; it inherits the session directory.
  void StartHelper(ChildProcess& child, const std::vector<std::string>& args);
  // Reads the helper's next line and checks it.
  void ExpectLine(ChildProcess& child, const std::string& expected);
  // Starts the helper holding the lock of `path`, then stops it (SIGSTOP),
  // as a debugger or a hang would: the lock stays taken. The child's end
  // (SIGKILL, which a stopped process obeys) frees it on every path out of
  // the test.
  void HoldStopped(ChildProcess& child, const std::string& path);

  std::string root_;     // temporary folder of this test
  std::string session_;  // session directory inside it (created by the code under test)
};

}  // namespace platform::testing
