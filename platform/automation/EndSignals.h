#pragma once
// The end signals of a program: SIGTERM, SIGINT and SIGHUP (a script
// stopping its programs, Ctrl+C, the desktop session closing).
//
// Signal handlers are the process's, so they belong to the program, not to
// a layer a library can start: Velquor's and Orlinth's own start (main)
// takes them here, and the device shell, which the helper library starts
// inside whatever program loads it, changes none of them. A host program
// keeps its own handlers and its own way of ending.
//
// A program told to end ends in order: its windows leave the device session
// at once, so that the other program comes forward, and its user-interface
// thread is asked to quit, which ends every modal loop as a Cancel would,
// with the program's own code on the way out; it exits with 128 plus the
// signal's number (ExitCode). One that has not ended three seconds after the
// signal (its thread blocked in a sign-in), or that is told twice, ends at
// once with that code; every file is written whole when its action happens,
// so nothing is left half written either way.
//
// A signal that was ignored when the program started stays ignored, neither
// handled nor changed: nohup starts a program with SIGHUP ignored so that
// it outlives its terminal, and a shell starts a background job with SIGINT
// ignored so that Ctrl+C at the terminal leaves it running.
#include <chrono>
#include <string>

namespace platform {

class EndSignals {
 public:
  static constexpr std::chrono::seconds kGrace{3};

  // Call from main, on the user-interface thread, before the program's
  // first window (and before the device shell starts): from then on the
  // end signals not ignored at the start end the program in order. False
  // with `error` when they cannot be watched.
  static bool Start(std::string* error = nullptr);
  // Before any signal came: gives the signals back to the handling they had
  // before Start. After one came the program is ending, and nothing is given
  // back: the three seconds still run until the process has ended (a way
  // out that hangs does not keep it), and a second signal still ends it at
  // once.
  static void Stop();
  // The signal that told the program to end; 0 while none has.
  static int Told();
  // The exit code of a program whose user interface ended now: 128 plus the
  // signal's number when one told it to end, as a shell reports a program a
  // signal ended; otherwise `normal`.
  static int ExitCode(int normal);
};

// RAII form for main(): construct it first, so that it outlives the device
// shell.
class EndSignalsScope {
 public:
  explicit EndSignalsScope(std::string* error = nullptr) { ok_ = EndSignals::Start(error); }
  ~EndSignalsScope() { EndSignals::Stop(); }
  EndSignalsScope(const EndSignalsScope&) = delete;
  EndSignalsScope& operator=(const EndSignalsScope&) = delete;
  bool Ok() const { return ok_; }

 private:
  bool ok_;
};

}  // namespace platform
