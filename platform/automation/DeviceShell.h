#pragma once
// Start of a program's user interface on its user-interface thread: the
// display back-end and, when asked for, the automation channel.
//
// Environment:
//   DEVICE_DISPLAY        headless | sdl (default: sdl when DISPLAY is set, else headless)
//   DEVICE_SCREEN         WIDTHxHEIGHT of the handheld screen (default 240x320)
//   DEVICE_DISPLAY_SCALE  1 to 4, pixels per screen pixel of the desktop window (default 2)
//   DEVICE_AUTOMATION     1: listen on automation/<program>.sock in the device session directory
#include <string>

#include "platform/display/Display.h"

namespace platform {

class DeviceShell {
 public:
  // Call once, on the user-interface thread, before the first window. From
  // then on SIGTERM, SIGINT and SIGHUP end the program in order: its windows
  // leave the device session at once and its user-interface thread quits
  // (every modal loop ends as a Cancel would); one that has not ended three
  // seconds later, or is told twice, ends at once.
  static bool Start(const std::string& programName, std::string* error = nullptr);
  static void Stop();
  static display::Display* CurrentDisplay();
  // The automation socket's path ("" when the channel is off).
  static std::string AutomationSocket();
  // The exit code of a program whose user interface ended now: 128 plus the
  // signal's number when a signal told it to end (SIGTERM, SIGINT, SIGHUP:
  // it ends in order, see Start), as a shell reports a program a signal
  // ended; otherwise `normal`.
  static int ExitCode(int normal);
  // The folder shared by the programs of this user's device session.
  static std::string SessionDirectory();
  // Shares this process's top-level windows, handles, posted messages and
  // registered message ids with the other programs of the device session.
  // Start does it. Any thread may call it (it creates no message queue), for
  // example to send keys to the session's windows.
  static bool JoinSession(std::string* error = nullptr);
};

// RAII form for main().
class DeviceShellScope {
 public:
  explicit DeviceShellScope(const std::string& programName, std::string* error = nullptr) {
    ok_ = DeviceShell::Start(programName, error);
  }
  ~DeviceShellScope() { DeviceShell::Stop(); }
  DeviceShellScope(const DeviceShellScope&) = delete;
  DeviceShellScope& operator=(const DeviceShellScope&) = delete;
  bool Ok() const { return ok_; }

 private:
  bool ok_;
};

}  // namespace platform
