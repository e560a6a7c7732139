#pragma once
// Settings of the quote test server: command line, the accounts file and the
// fault switches that tests turn on and off at run time.
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct Account {
  std::string user;      // GBK bytes, as the sign-in request carries them
  std::string password;  // GBK bytes
  int result = 0;        // sign-in result code to answer with (0 signed in)
};

struct ServerOptions {
  uint16_t port = 0;         // 0: a free port, printed at start
  uint16_t controlPort = 0;  // 0: a free port, printed at start
  uint64_t seed = 1;
  // Without accounts every user and password is accepted (a local test
  // server only ever listens on loopback).
  std::vector<Account> accounts;
  std::vector<uint16_t> marketIds = {0, 1, 2, 3};  // named in the sign-in reply
  int32_t firstSessionId = 7001;
  int tickMs = 1000;   // push interval; 0: pushes only on command
  int tickHeads = 30;  // instruments per push at most
  // Field updates per instrument and push: by default every field a step
  // moves, so that bid, ask, last and the volumes move together.
  int tickUpdates = 9;
  bool fixedClock = false;
  uint32_t clockStart = 0;               // server time where a fixed clock starts
  size_t recordFrames = 4096;            // received frames kept for the control port
  size_t recordBytes = 8 * 1024 * 1024;  // and their bytes at most
  bool quiet = false;
};

// Fault switches; all off by default.
struct Faults {
  int delayMs = 0;              // hold every reply this long
  uint32_t closeAfter = 0;      // close a connection once it was sent this many messages
  bool closeMidFrame = false;   // the next message is cut in the middle, then the connection closes
  int64_t shortBody = -1;       // cut message bodies to this many bytes
  uint32_t oversize = 0;        // append this many zero bytes to message bodies
  int64_t announce = -1;        // the header announces this body length instead of the true one
  int32_t wrongKind = -1;       // messages carry this kind instead of their own
  int refuseLogin = -1;         // every sign-in is answered with this result code
  int historyError = 0;         // history replies carry this error code and no records
  uint16_t historyExtra = 0;    // bytes between the history head and its records
  int64_t historyRecords = -1;  // bar replies carry exactly this many records (-1: as asked)
};

// Parses the command line (see Usage()). False with a message on a bad option
// or an unreadable config file.
bool ParseCommandLine(int argc, const char* const* argv, ServerOptions& options, std::string& error);

// Reads a config file: one setting per line, "#" starts a comment.
//   account <user> <password> <result code>
//   markets <id> <id> ...
//   first-session <n>
// Texts are UTF-8 and are compared as GBK, as the clients send them.
bool LoadConfigFile(const std::string& path, ServerOptions& options, std::string& error);

std::string Usage();

// A decimal number that fills the whole text (leading blanks and a sign are
// allowed) within [lo, hi]; false for anything else, out untouched. Command
// line, config file and control commands all read their numbers this way.
bool ParseNumber(const std::string& text, long long lo, long long hi, long long& out);

}  // namespace sim
