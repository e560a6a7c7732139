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

  std::string root_;     // temporary folder of this test
  std::string session_;  // session directory inside it (created by the code under test)
};

}  // namespace platform::testing
