/*
 * Checks how StartProgram, CommandLineFromArguments and StartBrowser hand a command line to a real
 * program, using a copy of the ARG_RECORDER program that reports its arguments and the name it ran
 * as through a named pipe. Each test gets a fresh temporary folder holding the copied program
 * "Orlinth" and the pipe, and the pipe's path reaches the child through the ARG_RECORD_FIFO
 * variable. A reap callback, installed before each test and removed after it, stores every child's
 * exit status under a mutex and releases a semaphore. WaitReaped reads those statuses, so a test
 * can prove a started program was reaped.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "platform/base/CodePage.h"
#include "platform/base/Process.h"
#include "platform/base/Semaphore.h"
#include "tests/common/ArgRecord.h"

namespace platform {
namespace {

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/vqproc-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fifo_ = root_ + "/record";
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    ::setenv("ARG_RECORD_FIFO", fifo_.c_str(), 1);
    // The program folder holds our executable "Orlinth" (no ending).
    std::filesystem::copy_file(ARG_RECORDER, root_ + "/Orlinth");
    // The callback may run on whichever thread reaps the child, so the map is guarded by the mutex
    // and the semaphore wakes WaitReaped.
    SetChildReapedCallbackForTests([this](pid_t pid, int status) {
      {
        std::lock_guard<std::mutex> g(mutex_);
        reaped_[pid] = status;
      }
      reapedCount_.Release();
    });
  }
  void TearDown() override {
    // Cleared before the fixture's members go away, because the callback captures this and a late
    // reap would otherwise touch a destroyed fixture.
    SetChildReapedCallbackForTests(nullptr);
    ::unsetenv("ARG_RECORD_FIFO");
    ::unsetenv("DEVICE_BROWSER");
    std::filesystem::remove_all(root_);
  }

  // What the started program recorded: its arguments and the name it ran as.
  bool Record(std::vector<std::string>& args, std::string& program) {
    return testsupport::ReadArgRecord(fifo_, args, program);
  }

  // Checks the map first and only then sleeps on the semaphore for at most 1 s, so a reap that
  // lands between the check and the wait is seen on the next pass; gives up after 10 s in all.
  bool WaitReaped(pid_t pid, int& status) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard<std::mutex> g(mutex_);
        if (auto it = reaped_.find(pid); it != reaped_.end()) {
          status = it->second;
          return true;
        }
      }
      // The result is ignored: any wake-up or time-out just leads back to the map check.
      reapedCount_.Wait(1000);
    }
    return false;
  }

  std::string root_, fifo_;
  std::mutex mutex_;
  std::map<pid_t, int> reaped_;
  // Starts at 0 and caps at 1000 pending reaps; one Release per reaped child.
  Semaphore reapedCount_{0, 1000};
};

TEST_F(ProcessTest, CommandLineArrivesUnchangedAsOneArgument) {
  const WString lines[] = {
      u"Entrust|1|cu0805|B|0",
      u"two  spaces \"quoted \\\" text\" 'single' | ; & $(echo no) `no` * > out",
      u"黄金0812|C|  ",
      u" ",
  };
  for (const auto& line : lines) {
    pid_t pid = -1;
    ASSERT_TRUE(StartProgram(Utf8ToWide(root_) + u"\\Orlinth.exe", line, &pid));
    std::vector<std::string> args;
    std::string program;
    ASSERT_TRUE(Record(args, program));
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], WideToUtf8(line));
    EXPECT_EQ(program, root_ + "/Orlinth");
    int status = -1;
    ASSERT_TRUE(WaitReaped(pid, status));  // never left a zombie
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The reverse direction: the recorded argument rebuilt into a command line must equal the
    // original text.
    const char* argv[] = {"Orlinth", args[0].c_str()};
    EXPECT_EQ(CommandLineFromArguments(2, argv), line);
  }
  // An empty command line passes no argument at all.
  ASSERT_TRUE(StartProgram(Utf8ToWide(root_) + u"/Orlinth.exe", u""));
  std::vector<std::string> args;
  std::string program;
  ASSERT_TRUE(Record(args, program));
  EXPECT_TRUE(args.empty());
  const char* argv[] = {"Orlinth"};
  EXPECT_EQ(CommandLineFromArguments(1, argv), u"");
}

// A missing file, a FIFO, a folder and an empty path each make StartProgram return false.
TEST_F(ProcessTest, MissingOrUnusableProgramsFailWithoutStarting) {
  const WString programs[] = {
      Utf8ToWide(root_) + u"\\Brenvale.exe",  // not installed
      Utf8ToWide(root_) + u"\\record",        // not an executable file
      Utf8ToWide(root_),                      // a folder
      u"",
  };
  for (const auto& p : programs) EXPECT_FALSE(StartProgram(p, u"x")) << WideToUtf8(p);
}

// The browser is taken from DEVICE_BROWSER; a local page path written with backslashes arrives as
// a path under root_, while a URL arrives unchanged.
TEST_F(ProcessTest, BrowserFromTheSettingOrNoneQuietly) {
  ::setenv("DEVICE_BROWSER", (root_ + "/Orlinth").c_str(), 1);
  struct Case {
    WString page;
    std::string expected;
  } cases[] = {
      {Utf8ToWide(root_) + u"\\help.htm", root_ + "/help.htm"},
      {u"http://127.0.0.1:8080/pdanew/index.php", "http://127.0.0.1:8080/pdanew/index.php"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(StartBrowser(c.page));
    std::vector<std::string> args;
    std::string program;
    ASSERT_TRUE(Record(args, program));
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], c.expected);
  }
  // The programs name the browser as a program file of the device.
  ASSERT_TRUE(StartProgram(u"\\windows\\iexplore.exe", Utf8ToWide(root_) + u"\\help.htm"));
  std::vector<std::string> args;
  std::string program;
  ASSERT_TRUE(Record(args, program));
  EXPECT_EQ(args, std::vector<std::string>{root_ + "/help.htm"});

  ::setenv("DEVICE_BROWSER", (root_ + "/no-browser").c_str(), 1);
  // A setting naming a missing file, or a bare name that cannot be found, makes StartBrowser
  // return false.
  EXPECT_FALSE(StartBrowser(u"http://127.0.0.1/"));
  ::setenv("DEVICE_BROWSER", "vq-no-such-browser", 1);
  EXPECT_FALSE(StartBrowser(u"http://127.0.0.1/"));
}

}  // namespace
}  // namespace platform
