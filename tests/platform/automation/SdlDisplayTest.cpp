#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestJson.h"
#include "tests/common/ChildProgram.h"
#include "tests/common/Xvfb.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Drives one copy of the demo program and writes a screenshot of its dialog.
std::string ScriptAndShoot(testsupport::Child& child, const fs::path& socket, const fs::path& png) {
  std::string line;
  if (!child.ReadLine(line, testsupport::kStartTimeoutMs) || line.rfind("ready ", 0) != 0) {
    return "no ready line: " + line;
  }
  std::string h = line.substr(6);
  testsupport::AutomationClient c;
  if (!c.Connect(socket.string())) return "cannot connect to " + socket.string();
  for (std::string req : {"click " + h + " 100", std::string("text 屏幕 shot"), "click " + h + " 103",
                          "tap " + h + " 20 140", std::string("idle")}) {
    auto v = testjson::Parse(c.Request(req));
    if (!v["ok"].b) return req + ": " + v["error"].s;
  }
  auto v = testjson::Parse(c.Request("shot " + h + " " + png.string()));
  if (!v["ok"].b) return "shot: " + v["error"].s;
  c.Request("key escape");
  return "";
}

TEST(SdlDisplay, ShowsTheSameFrameAsTheHeadlessDisplay) {
  if (!testsupport::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  fs::path dir = fs::temp_directory_path() / ("vq-sdl-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);

  testsupport::Child xvfb;
  const std::string display = testsupport::StartXvfb(xvfb);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";

  testsupport::Child sdl, headless;
  const std::string demo = VQ_BINARY_DIR "/tests/platform/automation/automation_demo";
  // The desktop libraries under SDL (D-Bus) keep allocations until exit; a
  // sanitizer build must not count them as the demo's leaks.
  ASSERT_TRUE(
      sdl.Start(demo, {},
                {"ASAN_OPTIONS=detect_leaks=0", "DISPLAY=:" + display, "DEVICE_DISPLAY=sdl", "DEVICE_DISPLAY_SCALE=2",
                 "DEVICE_AUTOMATION=1", "DEVICE_SESSION_DIR=" + (dir / "sdl").string(),
                 // A session bus that is not there: with none named, the
                 // desktop library's bus lookup launches one of its own on the
                 // test's display, which would outlive the test.
                 "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-session-bus").string()}));
  ASSERT_TRUE(headless.Start(
      demo, {},
      {"DEVICE_DISPLAY=headless", "DEVICE_AUTOMATION=1", "DEVICE_SESSION_DIR=" + (dir / "headless").string()}));
  std::string e1 = ScriptAndShoot(sdl, dir / "sdl" / "automation" / "demo.sock", dir / "sdl.png");
  std::string e2 = ScriptAndShoot(headless, dir / "headless" / "automation" / "demo.sock", dir / "headless.png");
  EXPECT_EQ(e1, "");
  EXPECT_EQ(e2, "");
  EXPECT_EQ(sdl.WaitExit(), 2);
  EXPECT_EQ(headless.WaitExit(), 2);
  std::string a = ReadFile(dir / "sdl.png"), b = ReadFile(dir / "headless.png");
  EXPECT_FALSE(a.empty());
  // The same encoder writes both, so the same picture gives the same bytes.
  EXPECT_TRUE(a == b) << "screenshots differ: " << (dir / "sdl.png") << " " << (dir / "headless.png");
  if (a == b) fs::remove_all(dir);
}

// Asked to end (a session ending, a script stopping its programs), a program
// in a desktop window ends at once, as it does headless, even while its
// window thread sleeps waiting for input.
TEST(SdlDisplay, TermEndsTheProgramInAWindowAsHeadless) {
  if (!testsupport::XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  fs::path dir = fs::temp_directory_path() / ("vq-sdl-term-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  testsupport::Child xvfb;
  const std::string display = testsupport::StartXvfb(xvfb);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";

  const std::string demo = VQ_BINARY_DIR "/tests/platform/automation/automation_demo";
  for (const char* which : {"sdl", "headless"}) {
    SCOPED_TRACE(which);
    testsupport::Child child;
    ASSERT_TRUE(child.Start(demo, {},
                            {"ASAN_OPTIONS=detect_leaks=0", "DISPLAY=:" + display,
                             std::string("DEVICE_DISPLAY=") + which, "DEVICE_SESSION_DIR=" + (dir / which).string(),
                             "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-session-bus").string()}));
    std::string line;
    ASSERT_TRUE(child.ReadLine(line, testsupport::kStartTimeoutMs) && line.rfind("ready ", 0) == 0) << line;
    // Whether its window thread sleeps already or pumps events still, the
    // signal must end it: a quit event it turned into would close the demo
    // with an exit code instead.
    ASSERT_EQ(kill(child.Pid(), SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(child.Wait(status)) << "still running after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  }
  fs::remove_all(dir);
}

}  // namespace
