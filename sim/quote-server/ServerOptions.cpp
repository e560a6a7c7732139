/*
 * Reads the server's settings from the command line and from config files, checking every number
 * against its range with ParseNumber. ParseCommandLine walks the arguments in order, so a later
 * option overrides an earlier one, and --config loads its file at that point. Accounts from
 * several files add up, while each markets line replaces the list. Every failure returns false
 * with a message naming the option, or the file and line.
 */
#include "sim/quote-server/ServerOptions.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/base/CodePage.h"
#include "sim/quote-server/ServerTime.h"

namespace sim {

bool ParseNumber(const std::string& text, long long lo, long long hi, long long& out) {
  // strtoll on an empty text converts nothing and leaves end at the terminator, which would pass
  // as 0 without this check.
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // errno catches out-of-range values (ERANGE), and *end rejects trailing characters, a blank
  // after the digits included; strtoll itself skips leading blanks.
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

namespace {

// Config texts are UTF-8 and are stored as GBK, so they compare byte for byte with what clients
// send.
std::string ToGbk(const std::string& utf8) {
  return platform::WideToGbkBytes(platform::Utf8ToWide(utf8));
}

}  // namespace

std::string Usage() {
  return "usage: vq-quote-server [--port N] [--control-port N] [--seed N] [--config FILE]\n"
         "                       [--tick-ms N] [--tick-heads N] [--tick-updates N]\n"
         "                       [--clock YYYY-MM-DDTHH:MM[:SS]] [--quiet]\n"
         "  --port N          quote port on 127.0.0.1 (0: a free one); prints LISTENING <port> first\n"
         "  --control-port N  control port on 127.0.0.1 (0: a free one); prints CONTROL <port> second\n"
         "  --seed N          seed of the simulated markets\n"
         "  --config FILE     accounts and market ids (without it every sign-in succeeds)\n"
         "  --tick-ms N       interval of pushed updates in ms (0: only on the control command PUSH)\n"
         "  --tick-heads N    instruments per push at most (1-255; fewer when their\n"
         "                    updates would pass 150)\n"
         "  --tick-updates N  field updates per instrument (1-9, default 9)\n"
         "  --clock TIME      market clock that starts at TIME and moves only with pushes\n"
         "  --quiet           no log on standard error\n";
}

bool LoadConfigFile(const std::string& path, ServerOptions& options, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read config file " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Everything from the first '#' on is dropped; a line left empty or all blanks is skipped by
    // the failed read below.
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    // Error prefix "path:line: ", with lines counted from 1, blank and comment lines included.
    std::string where = path + ":" + std::to_string(number) + ": ";
    if (key == "account") {
      std::string user, password, result;
      long long code;
      if (!(words >> user >> password >> result) || !ParseNumber(result, 0, 255, code)) {
        error = where + "expected: account <user> <password> <result code 0-255>";
        return false;
      }
      // Accounts are appended with no duplicate check, so one user can appear more than once.
      options.accounts.push_back(Account{ToGbk(user), ToGbk(password), static_cast<int>(code)});
    } else if (key == "markets") {
      // The list is cleared first, so the last markets line wins, and one with no ids leaves it
      // empty.
      options.marketIds.clear();
      std::string id;
      long long v;
      while (words >> id) {
        if (!ParseNumber(id, 0, 65535, v)) {
          error = where + "bad market id " + id;
          return false;
        }
        options.marketIds.push_back(static_cast<uint16_t>(v));
      }
    } else if (key == "first-session") {
      std::string v;
      long long n;
      // The limits are the int32 range, so the cast below cannot wrap.
      if (!(words >> v) || !ParseNumber(v, -2147483648LL, 2147483647LL, n)) {
        error = where + "expected: first-session <number>";
        return false;
      }
      options.firstSessionId = static_cast<int32_t>(n);
    } else {
      error = where + "unknown setting " + key;
      return false;
    }
  }
  return true;
}

bool ParseCommandLine(int argc, const char* const* argv, ServerOptions& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as the value and advances i past it, so the loop does not read it as
    // an option.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    auto number = [&](long long lo, long long hi, long long& out) {
      std::string v;
      if (!value(v)) return false;
      if (!ParseNumber(v, lo, hi, out)) {
        error = "bad value for " + arg + ": " + v;
        return false;
      }
      return true;
    };
    long long n;
    std::string text;
    if (arg == "--port") {
      if (!number(0, 65535, n)) return false;
      options.port = static_cast<uint16_t>(n);
    } else if (arg == "--control-port") {
      if (!number(0, 65535, n)) return false;
      options.controlPort = static_cast<uint16_t>(n);
    } else if (arg == "--seed") {
      // ParseNumber works in long long, so seeds are limited to 0 through 2^63-1 although the
      // field is uint64.
      if (!number(0, 9223372036854775807LL, n)) return false;
      options.seed = static_cast<uint64_t>(n);
    } else if (arg == "--config") {
      if (!value(text) || !LoadConfigFile(text, options, error)) return false;
    } else if (arg == "--tick-ms") {
      if (!number(0, 3600000, n)) return false;
      options.tickMs = static_cast<int>(n);
    } else if (arg == "--tick-heads") {
      if (!number(1, 255, n)) return false;
      options.tickHeads = static_cast<int>(n);
    } else if (arg == "--tick-updates") {
      if (!number(1, 9, n)) return false;
      options.tickUpdates = static_cast<int>(n);
    } else if (arg == "--clock") {
      if (!value(text)) return false;
      if (!ParseServerTime(text.c_str(), options.clockStart)) {
        error = "bad value for --clock: " + text;
        return false;
      }
      // Giving a clock also switches the fixed clock on.
      options.fixedClock = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  return true;
}

}  // namespace sim
