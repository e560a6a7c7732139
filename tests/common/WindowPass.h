#pragma once
// The window pass of the end-to-end tests.
//
// VQ_TEST_DISPLAY=window: the harnesses run their programs in desktop windows
// (SDL, one pixel per screen pixel) on an Xvfb of the test process's own,
// started with the first program and stopped by its pid when the process
// ends; otherwise they run headless.
//
// VQ_TEST_SHOTS=<folder>: every screenshot a test takes ("shot" through a
// harness) is also kept in that folder under its file name. Headless, the
// program's own picture goes to <folder>/headless. In a window, the picture
// the X server shows in the program's window (what a trader sees, read with
// ImageMagick's import, not the program's composed picture), cut to the
// photographed window, goes to <folder>/window, and the program's picture of
// the same moment with every window drawn afresh, as headless draws it
// ("freshshot"), to <folder>/drawn. scripts/window-pass compares the two.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/Xvfb.h"
#include "tests/platform/automation/TestJson.h"

namespace testsupport {

inline bool WindowPass() {
  const char* v = std::getenv("VQ_TEST_DISPLAY");
  return v != nullptr && std::string(v) == "window";
}

// The test process's X server for the window pass.
class TestDesktop {
 public:
  static TestDesktop& Instance() {
    static TestDesktop desktop;
    return desktop;
  }
  // Its display number ("" when it did not start).
  const std::string& Display() {
    if (!tried_) {
      tried_ = true;
      display_ = StartXvfb(xvfb_);
    }
    return display_;
  }

 private:
  Child xvfb_;
  std::string display_;
  bool tried_ = false;
};

// The environment entries that put a program the harness starts on its
// display; `sessionDir` is the test's device session folder.
inline std::vector<std::string> DisplayEnvironment(const std::string& sessionDir) {
  if (!WindowPass()) return {"DEVICE_DISPLAY=headless"};
  return {"DEVICE_DISPLAY=sdl", "DEVICE_DISPLAY_SCALE=1", "DISPLAY=:" + TestDesktop::Instance().Display(),
          // With no session bus named, the desktop library's bus lookup
          // would launch one of its own that outlives the test.
          "DBUS_SESSION_BUS_ADDRESS=unix:path=" + sessionDir + "/no-session-bus",
          // The desktop libraries keep allocations until the end.
          "ASAN_OPTIONS=detect_leaks=0"};
}

// The X window of a program (its desktop window bears the program's name).
inline std::string XWindowOf(const std::string& program) {
  for (const XWindow& w : XTopLevelWindows(TestDesktop::Instance().Display()))
    if (w.name == program) return w.id;
  return "";
}

// Keeps a screenshot the program wrote to `path` (see above). `rect` is the
// photographed window's rectangle on the screen (left, top, right, bottom),
// any other size when it is not known (then the desktop's picture stays
// missing and the comparison reports it). `ask` sends a request to the program. Nothing
// happens without VQ_TEST_SHOTS.
template <typename Ask>
void KeepShot(const std::string& program, const std::string& target, const std::string& path,
              const std::vector<int>& rect, Ask&& ask) {
  const char* folder = std::getenv("VQ_TEST_SHOTS");
  if (folder == nullptr || *folder == '\0') return;
  namespace fs = std::filesystem;
  const std::string name = fs::path(path).filename().string();
  std::error_code ec;
  for (const char* sub : {"headless", "window", "drawn"}) {
    fs::create_directories(fs::path(folder) / sub, ec);
    fs::remove(fs::path(folder) / sub / name, ec);
  }
  if (!WindowPass()) {
    fs::copy_file(path, fs::path(folder) / "headless" / name, fs::copy_options::overwrite_existing, ec);
    return;
  }
  // A picture that cannot be read stays missing: the comparison reports it.
  const std::string window = XWindowOf(program);
  if (!window.empty() && rect.size() == 4) {
    const std::vector<std::string> args = {"-window",
                                           window,
                                           "-crop",
                                           std::to_string(rect[2] - rect[0]) + "x" + std::to_string(rect[3] - rect[1]) +
                                               "+" + std::to_string(rect[0]) + "+" + std::to_string(rect[1]),
                                           "+repage",
                                           "png24:" + (fs::path(folder) / "window" / name).string()};
    std::vector<std::string> lines;
    RunXTool(TestDesktop::Instance().Display(), "/usr/bin/import", args, lines);
  }
  // Drawn afresh after the desktop's picture was read.
  ask("freshshot " + target + " " + (fs::path(folder) / "drawn" / name).string());
}

// Called by a harness after each request it sent: keeps the picture of a
// "shot <handle>|screen <path>" that the program answered (its answer says
// where the picture lies on the screen). `ask` sends another request to the
// same program.
template <typename Ask>
void KeepShotOf(const std::string& program, const std::string& request, const testjson::Value& reply, Ask&& ask) {
  if (request.rfind("shot ", 0) != 0 || !reply["ok"].b || std::getenv("VQ_TEST_SHOTS") == nullptr) return;
  const size_t target = 5, space = request.find(' ', target);
  if (space == std::string::npos) return;
  const std::string handle = request.substr(target, space - target), path = request.substr(space + 1);
  std::vector<int> rect;
  for (const auto& v : reply["rect"].a) rect.push_back(v.Int());
  KeepShot(program, handle, path, rect, ask);
}

}  // namespace testsupport
