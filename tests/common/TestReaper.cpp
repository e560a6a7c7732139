// Ends what a test left running, however the test ended.
//
// A test starts each program in a process group of its own and names the
// group on this watchdog's standard input ("+<group>" per line), and names it
// again once it has ended that group itself ("-<group>"). When the input
// ends, because the test's process has ended (its normal end, a failed
// assertion, an uncaught exception, abort, a sanitizer report, the test
// runner's kill on a time-out), every group still named is killed: the
// programs the test started and whatever they started in turn (the trading
// client the quote client starts), which would otherwise keep the runner's
// output open and outlive the test.
//
// The watchdog runs in a session of its own, with /dev/null for its output,
// so that a kill of the test's process group does not take it along and it
// never holds the runner's output itself.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

int main() {
  std::set<pid_t> groups;
  std::string pending;
  char buf[512];
  for (;;) {
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
      const std::string line = pending.substr(0, nl);
      if (line.size() < 2) continue;
      const long group = std::strtol(line.c_str() + 1, nullptr, 10);
      if (group <= 1) continue;  // never the whole session or init
      if (line[0] == '+') groups.insert(static_cast<pid_t>(group));
      if (line[0] == '-') groups.erase(static_cast<pid_t>(group));
    }
  }
  for (pid_t group : groups) ::kill(-group, SIGKILL);
  return 0;
}
