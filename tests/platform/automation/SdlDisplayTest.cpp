#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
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

// Drives one copy of the demo program through `steps` (each given its
// dialog's handle) and writes a screenshot of what `shot` names (a window's
// handle or "screen"; its dialog when empty), then ends it with the back key.
using Steps = std::vector<std::string> (*)(const std::string& dialog);
std::string ScriptAndShoot(testsupport::Child& child, const fs::path& socket, const fs::path& png, Steps steps,
                           std::string shot = "") {
  std::string line;
  if (!child.ReadLine(line, testsupport::kStartTimeoutMs) || line.rfind("ready ", 0) != 0) {
    return "no ready line: " + line;
  }
  std::string h = line.substr(6);
  testsupport::AutomationClient c;
  if (!c.Connect(socket.string())) return "cannot connect to " + socket.string();
  for (const std::string& req : steps(h)) {
    auto v = testjson::Parse(c.Request(req));
    if (!v["ok"].b) return req + ": " + v["error"].s;
  }
  auto v = testjson::Parse(c.Request("shot " + (shot.empty() ? h : shot) + " " + png.string()));
  if (!v["ok"].b) return "shot: " + v["error"].s;
  // The settings dialog first, when it is open; then the demo itself.
  c.Request("key escape");
  if (!shot.empty()) c.Request("key escape");
  return "";
}

// Starts the demo with its automation channel: in a desktop window on the
// X display `display`, or headless when it is empty. Its session folder is
// dir/sdl or dir/headless.
bool StartDemo(testsupport::Child& child, const fs::path& dir, const std::string& display) {
  const std::string demo = VQ_BINARY_DIR "/tests/platform/automation/automation_demo";
  if (display.empty()) {
    return child.Start(
        demo, {},
        {"DEVICE_DISPLAY=headless", "DEVICE_AUTOMATION=1", "DEVICE_SESSION_DIR=" + (dir / "headless").string()});
  }
  // The desktop libraries under SDL (D-Bus) keep allocations until exit; a
  // sanitizer build must not count them as the demo's leaks.
  return child.Start(demo, {},
                     {"ASAN_OPTIONS=detect_leaks=0", "DISPLAY=:" + display, "DEVICE_DISPLAY=sdl",
                      "DEVICE_DISPLAY_SCALE=2", "DEVICE_AUTOMATION=1", "DEVICE_SESSION_DIR=" + (dir / "sdl").string(),
                      // A session bus that is not there: with none named, the
                      // desktop library's bus lookup launches one of its own
                      // on the test's display, which would outlive the test.
                      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-session-bus").string()});
}

// Runs the demo in a desktop window and headless, side by side, through
// the same steps; "" when both shots came out byte for byte the same.
std::string SameInWindowAsHeadless(const fs::path& dir, const std::string& display, Steps steps,
                                   const std::string& shot = "") {
  fs::create_directories(dir);
  testsupport::Child sdl, headless;
  if (!StartDemo(sdl, dir, display) || !StartDemo(headless, dir, "")) return "the demo did not start";
  const std::string e1 = ScriptAndShoot(sdl, dir / "sdl" / "automation" / "demo.sock", dir / "sdl.png", steps, shot);
  if (!e1.empty()) return "in a window: " + e1;
  const std::string e2 =
      ScriptAndShoot(headless, dir / "headless" / "automation" / "demo.sock", dir / "headless.png", steps, shot);
  if (!e2.empty()) return "headless: " + e2;
  if (const int code = sdl.WaitExit(); code != 2) return "in a window it ended with " + std::to_string(code);
  if (const int code = headless.WaitExit(); code != 2) return "headless it ended with " + std::to_string(code);
  const std::string a = ReadFile(dir / "sdl.png"), b = ReadFile(dir / "headless.png");
  if (a.empty()) return "no screenshot";
  // The same encoder writes both, so the same picture gives the same bytes.
  if (a != b) return "screenshots differ: " + (dir / "sdl.png").string() + " " + (dir / "headless.png").string();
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
  struct Case {
    const char* name;
    Steps steps;
    const char* shot;
  } cases[] = {
      {"typed into and tapped",
       [](const std::string& h) -> std::vector<std::string> {
         return {"click " + h + " 100", "text 屏幕 shot", "click " + h + " 103", "tap " + h + " 20 140", "idle"};
       },
       ""},
      // Filled under the wait cursor, whose coming and going the window
      // shows while the dialog is still being built.
      {"a dialog built under the wait cursor",
       [](const std::string& h) -> std::vector<std::string> {
         return {"command " + h + " 600", "idle"};
       },
       "screen"},
  };
  bool same = true;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string why = SameInWindowAsHeadless(dir / std::to_string(++n), display, c.steps, c.shot);
    EXPECT_EQ(why, "");
    same = same && why.empty();
  }
  if (same) fs::remove_all(dir);
}

// A list changed far more often than its pace allows is painted at its
// pace in a desktop window as headless: showing the screen as it changes
// paints no window of its own accord, so a live list costs a window no more
// pictures than it has paints.
TEST(SdlDisplay, APacedListPaintsAtItsPaceInAWindowAsHeadless) {
  if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
  fs::path dir = fs::temp_directory_path() / ("vq-sdl-pace-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  testsupport::Child xvfb;
  const std::string display = testsupport::StartXvfb(xvfb);
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";

  for (const std::string& which : {display, std::string()}) {
    SCOPED_TRACE(which.empty() ? "headless" : "in a window");
    testsupport::Child child;
    ASSERT_TRUE(StartDemo(child, dir, which));
    std::string line;
    ASSERT_TRUE(child.ReadLine(line, testsupport::kStartTimeoutMs) && line.rfind("ready ", 0) == 0) << line;
    const std::string h = line.substr(6);
    testsupport::AutomationClient c;
    ASSERT_TRUE(c.Connect((dir / (which.empty() ? "headless" : "sdl") / "automation" / "demo.sock").string()));
    // Command 602 changes the list every 4 ms, a hundred times, with the
    // list paced to 50 ms, and then says how often the list was painted.
    ASSERT_TRUE(testjson::Parse(c.Request("command " + h + " 602"))["ok"].b);
    std::string report;
    ASSERT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      const testjson::Value tree = testjson::Parse(c.Request("tree " + h));
      for (const auto& w : tree["window"]["children"].a)
        if (w["id"].Int() == 107 && w["text"].s.rfind("paints ", 0) == 0) report = w["text"].s;
      return !report.empty();
    }));
    int paints = 0, ms = 0;
    ASSERT_EQ(std::sscanf(report.c_str(), "paints %d ms %d", &paints, &ms), 2) << report;
    EXPECT_LE(paints, ms / 50 + 2) << report;
    c.Request("key escape");
    EXPECT_EQ(child.WaitExit(), 2);
  }
  fs::remove_all(dir);
}

// Asked to end (a session ending, a script stopping its programs), a program
// in a desktop window ends in order and promptly, as it does headless, even
// while its window thread sleeps waiting for input: its dialog ends as a
// Cancel would, and the exit code tells the signal (128 + its number).
TEST(SdlDisplay, TermEndsTheProgramInOrderInAWindowAsHeadless) {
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
    // signal must end its dialog as a Cancel (2) would, not leave the shell
    // to end the program at once.
    ASSERT_EQ(kill(child.Pid(), SIGTERM), 0);
    ASSERT_TRUE(child.ReadLine(line)) << "its dialog did not end";
    EXPECT_EQ(line, "ended 2");
    int status = 0;
    ASSERT_TRUE(child.Wait(status)) << "still running after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  }
  fs::remove_all(dir);
}

}  // namespace
