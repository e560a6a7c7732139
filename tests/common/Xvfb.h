#pragma once
// An X server of the test's own (Xvfb) for tests that need a real desktop
// window. It runs as a child of the test (testsupport::Child): stopped by its
// own pid when the object goes, and by the watchdog when the test's process
// ends without running its destructors.
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/common/ChildProgram.h"

namespace testsupport {

inline bool XvfbInstalled() {
  return ::access("/usr/bin/Xvfb", X_OK) == 0;
}

// Starts Xvfb and returns its display number once it accepts clients (it
// reports it on descriptor 3 then), or "" when it did not start. It does not
// reset when its last client goes: a reset drops the clients that connect
// meanwhile, and a test connects and leaves again and again as it looks.
inline std::string StartXvfb(Child& xvfb, const std::string& screen = "800x700x24") {
  int ready[2];
  if (::pipe(ready) != 0) return "";
  const bool started = xvfb.Start(
      "/usr/bin/Xvfb", {"-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {}, ready[1]);
  ::close(ready[1]);
  std::string buffer, display;
  const bool got = started && ReadLine(ready[0], buffer, display, kStartTimeoutMs);
  ::close(ready[0]);
  return got ? display : "";
}

// Runs a program of the X tools (xwininfo, import) against `display` and
// returns its output lines; false when it did not start or failed.
inline bool RunXTool(const std::string& display, const std::string& program, const std::vector<std::string>& args,
                     std::vector<std::string>& lines) {
  lines.clear();
  Child tool;
  if (!tool.Start(program, args, {"DISPLAY=:" + display})) return false;
  for (std::string line; tool.ReadLine(line, kAnswerTimeoutMs);) lines.push_back(line);
  return tool.WaitExit(kAnswerTimeoutMs) == 0;
}

// A top-level window of the X server as xwininfo reports it.
struct XWindow {
  std::string id;  // "0x..."
  std::string name;
  bool viewable = false;  // mapped, with every ancestor mapped
};

// The root window's children, bottom of the stack first (the order in which
// the X server keeps them), with their names and map state.
inline std::vector<XWindow> XTopLevelWindows(const std::string& display) {
  std::vector<XWindow> out;
  std::vector<std::string> lines;
  if (!RunXTool(display, "/usr/bin/xwininfo", {"-root", "-children"}, lines)) return out;
  // Children are listed top of the stack first, one per line:
  //      0x200001 "Velquor": ("Velquor" "Velquor")  240x320+0+0  +0+0
  for (const std::string& line : lines) {
    const size_t id = line.find_first_not_of(' ');
    if (id == std::string::npos || line.compare(id, 2, "0x") != 0) continue;
    XWindow w;
    w.id = line.substr(id, line.find(' ', id) - id);
    const size_t q1 = line.find('"'), q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
    if (q2 != std::string::npos) w.name = line.substr(q1 + 1, q2 - q1 - 1);
    std::vector<std::string> info;
    if (RunXTool(display, "/usr/bin/xwininfo", {"-id", w.id}, info)) {
      for (const std::string& l : info) w.viewable = w.viewable || l.find("Map State: IsViewable") != std::string::npos;
    }
    out.insert(out.begin(), w);
  }
  return out;
}

}  // namespace testsupport
