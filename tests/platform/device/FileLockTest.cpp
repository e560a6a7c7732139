// The session's locks as their callers take them: a wait that ran out once
// (another program stopped while holding the lock) must not shorten a later
// wait, or a trade command, a message name or a block of window handles is
// lost to a hold far shorter than the wait.
#include <chrono>
#include <functional>
#include <thread>

#include "SessionTestSupport.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "platform/device/FileLock.h"
#include "platform/device/MessageIds.h"
#include "platform/device/SessionDirectory.h"
#include "platform/device/SharedMemory.h"
#include "platform/device/WindowRegistry.h"

namespace platform {
namespace {

using FileLockTest = testing::SessionTest;

TEST_F(FileLockTest, AWaitThatRanOutLeavesLaterWaitsWhole) {
  std::string dir, error;
  ASSERT_TRUE(SessionDirectory(dir, &error)) << error;
  SharedMemory shm;
  ASSERT_TRUE(shm.Open(u"ProcessShareMem", 512, &error)) << error;
  int names = 0;
  const struct {
    const char* what;
    std::string path;
    std::function<bool()> take;  // true when the caller had the lock
  } callers[] = {
      {"the command block", dir + "/" + SessionFileName("shmlock-", "ProcessShareMem"),
       [&] {
         FileLock lock;
         return shm.LockContent(lock);
       }},
      {"the message table", dir + "/messages",
       [&] {
         // The id follows from the name either way; only a name had under
         // the lock is written into the table.
         const std::string name = "name" + std::to_string(++names);
         RegisterMessageName(Utf8ToWide(name));
         std::string table;
         return ReadWholeFile(Utf8ToWide(dir + "/messages"), table) && table.find(name) != std::string::npos;
       }},
      {"the handle counter", dir + "/handles",
       [&] {
         WindowRegistry fresh(dir);  // a fresh participant reserves its first block
         return fresh.Ok() && fresh.AllocateHandle() != 0;
       }},
  };
  using Clock = std::chrono::steady_clock;
  for (const auto& caller : callers) {
    SCOPED_TRACE(caller.what);
    {
      testing::ChildProcess stopped;
      HoldStopped(stopped, caller.path);
      const auto start = Clock::now();
      EXPECT_FALSE(caller.take());
      EXPECT_GE(Clock::now() - start, FileLock::kDefaultWait - std::chrono::milliseconds(50));
    }
    // Another program holds the lock a moment, far less than the wait.
    testing::ChildProcess brief;
    StartHelper(brief, {"hold", caller.path});
    ExpectLine(brief, "locked");
    const auto start = Clock::now();
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      brief.Kill();
    });
    EXPECT_TRUE(caller.take()) << "gave up at once";
    release.join();
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
  }
}

}  // namespace
}  // namespace platform
