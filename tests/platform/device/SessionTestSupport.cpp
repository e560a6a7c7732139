/*
 * Implements the SessionTest fixture: SetUp makes a fresh temporary root and points
 * DEVICE_SESSION_DIR at a session folder inside it that does not exist yet. TearDown clears the
 * variable and deletes the root.
 */
#include "SessionTestSupport.h"

#include <signal.h>
#include <stdlib.h>

#include <filesystem>

namespace platform::testing {

void SessionTest::SetUp() {
  // mkdtemp replaces the XXXXXX in place, so tmpl then holds the created path.
  char tmpl[] = "/tmp/vqdev-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  root_ = tmpl;
  session_ = root_ + "/session";
  ::setenv("DEVICE_SESSION_DIR", session_.c_str(), 1);
}

void SessionTest::TearDown() {
  ::unsetenv("DEVICE_SESSION_DIR");
  // The error_code overload keeps a failed removal from throwing during TearDown.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void SessionTest::StartHelper(ChildProcess& child, const std::vector<std::string>& args) {
  ASSERT_TRUE(child.Start(DEVICE_SESSION_HELPER, args));
}

void SessionTest::ExpectLine(ChildProcess& child, const std::string& expected) {
  std::string line;
  ASSERT_TRUE(child.ReadLine(line)) << "no line from the helper, expected " << expected;
  EXPECT_EQ(line, expected);
}

void SessionTest::HoldStopped(ChildProcess& child, const std::string& path) {
  StartHelper(child, {"hold", path});
  ExpectLine(child, "locked");
  // Stopped only after "locked" has been read, so the lock is surely taken while the child is
  // stopped.
  child.Signal(SIGSTOP);
}

}  // namespace platform::testing
