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
  // Call once, on the user-interface thread, before the first window. The
  // helper library starts the shell inside whatever program loads it, so
  // the shell changes nothing of the process's own: not its signal handlers
  // (a program's end signals are its main's, see EndSignals), not its exit,
  // not its working folder.
  static bool Start(const std::string& programName, std::string* error = nullptr);
  static void Stop();
  static display::Display* CurrentDisplay();
  // The automation socket's path ("" when the channel is off).
  static std::string AutomationSocket();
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
