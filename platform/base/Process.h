#pragma once
// Starting other programs: program files of the program folder and the web
// browser. Programs are started directly (posix_spawn), never through a
// shell, so a command line reaches the program exactly as given, as its one
// argument. Started programs are reaped when they end; the caller keeps no
// handle. The waiting thread ends with this code's program or library;
// children still running then are left to the host process.
#include <sys/types.h>

#include <functional>

#include "platform/base/Strings.h"

namespace platform {

// Starts the program file `program` (backslashes allowed). A name ending in
// ".exe" names our executable without that ending in the same folder (the
// file with the ending is taken when only that exists). A program named
// "iexplore.exe" is the device's web browser: the command line is the page
// (see StartBrowser). `commandLine`, when not empty, is passed unchanged as
// the single argument; an empty one passes no argument. `pid` receives the
// new process's id. False when the program does not exist or cannot start.
bool StartProgram(WStringView program, WStringView commandLine, pid_t* pid = nullptr);

// Opens `page` (a URL, or a file path with backslashes allowed) in the web
// browser: the program named by $DEVICE_BROWSER, else xdg-open found on PATH.
// No browser: false, nothing shown.
bool StartBrowser(WStringView page, pid_t* pid = nullptr);

// The command line a started program received: its arguments after the
// program name (the one argument StartProgram passes), joined by blanks.
WString CommandLineFromArguments(int argc, const char* const* argv);

// Tests: called with each started child's id and wait status once reaped.
// When it returns, no call of the previous callback is running.
void SetChildReapedCallbackForTests(std::function<void(pid_t, int)> callback);

}  // namespace platform
