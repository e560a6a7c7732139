#include <signal.h>
#include <sys/wait.h>

#include "SessionTestSupport.h"
#include "platform/device/InstanceLock.h"

namespace platform {
namespace {

using InstanceLockTest = testing::SessionTest;

TEST_F(InstanceLockTest, RunningCopyIsSeenAndCrashedHolderBlocksNothing) {
  const std::string module = "/opt/quote/Velquor";
  testing::ChildProcess running;
  StartHelper(running, {"lock", module});
  ExpectLine(running, "held");

  InstanceLock second;
  // The same program named with backslashes is the same program.
  EXPECT_FALSE(second.Acquire(u"\\opt\\quote\\Velquor"));
  EXPECT_TRUE(second.HeldElsewhere());
  EXPECT_FALSE(second.Held());
  // Another program is not affected.
  InstanceLock other;
  EXPECT_TRUE(other.Acquire(u"/opt/quote/Orlinth"));

  running.CloseStdin();
  int status = 0;
  ASSERT_TRUE(running.Wait(status));
  EXPECT_TRUE(second.Acquire(u"/opt/quote/Velquor"));
  EXPECT_FALSE(second.HeldElsewhere());
  second.Release();

  // A holder that dies without any clean-up leaves no lock behind.
  testing::ChildProcess crashing;
  StartHelper(crashing, {"lock", module, "crash"});
  ExpectLine(crashing, "held");
  ASSERT_TRUE(crashing.Wait(status));
  EXPECT_TRUE(WIFSIGNALED(status));
  InstanceLock next;
  EXPECT_TRUE(next.Acquire(u"/opt/quote/Velquor"));

  // While this process holds it, a new copy sees it busy.
  testing::ChildProcess late;
  StartHelper(late, {"lock", module});
  ExpectLine(late, "busy");
}

TEST_F(InstanceLockTest, BrokenSessionDirectoryIsAnErrorNotARunningCopy) {
  ::setenv("DEVICE_SESSION_DIR", "/proc/vq-no-such-place", 1);
  InstanceLock lock;
  std::string error;
  EXPECT_FALSE(lock.Acquire(u"/opt/quote/Velquor", &error));
  EXPECT_FALSE(lock.HeldElsewhere());
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace platform
