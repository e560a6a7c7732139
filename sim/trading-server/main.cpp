// vq-trading-server: the trading test server.
//
//   vq-trading-server [--port N] [--seed N] [--account NAME:PASSWORD]...
//
// Prints "LISTENING <port>" as its first line, then answers control commands
// read from standard input, one per line, each with one line on standard
// output ("OK ..." or "ERR ..."):
//
//   ping                          OK
//   fault chunks SIZE DELAY_MS    send replies in pieces, pausing between them
//   fault oversize BYTES front|back   pad replies with 'x' to BYTES
//   fault close                   close without a reply
//   fault stall BYTES MS          send BYTES of the reply, then stay silent MS
//   fault zero POS                put a zero byte at POS of the reply
//   fault raw HEX                 reply with exactly these bytes
//   fault refuse                  answer every request with its refusal
//   fault code CODE refuse|close|raw HEX [reset]
//                                 the same, for the requests of one code only;
//                                 "reset" ends the raw reply with a connection
//                                 reset instead of an orderly close
//   reset                         no faults
//   unlisten                      close the listening socket
//   requests                      OK N, then N lines "REQ <hex of the line>"
//   clear                         forget the recorded requests
//   account NAME PASSWORD         add an account
//
// SIGTERM or SIGINT stops it cleanly; so does the command "quit".
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "sim/trading-server/TradingServer.h"

namespace {

bool ParseNumber(const char* text, unsigned long long max, unsigned long long& out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno || *end || v > max) return false;
  out = v;
  return true;
}

bool FromHex(const std::string& hex, std::string& out) {
  if (hex.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    unsigned v = 0;
    if (std::sscanf(hex.c_str() + i, "%2x", &v) != 1) return false;
    out += static_cast<char>(v);
  }
  return true;
}

std::string ToHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Handles one control command; false when the server should stop.
bool Command(sim::TradingServer& server, sim::TradingFaults& faults, const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  if (word.empty()) return true;
  if (word == "ping") {
    Say("OK");
  } else if (word == "quit") {
    Say("OK");
    return false;
  } else if (word == "reset") {
    faults = {};
    server.SetFaults(faults);
    Say("OK");
  } else if (word == "unlisten") {
    server.StopListening();
    Say("OK");
  } else if (word == "clear") {
    server.ClearRequests();
    Say("OK");
  } else if (word == "requests") {
    auto all = server.Requests();
    Say("OK " + std::to_string(all.size()));
    for (const auto& r : all) Say("REQ " + ToHex(r));
  } else if (word == "account") {
    std::string name, password;
    in >> name >> password;
    if (name.empty()) return Say("ERR account NAME PASSWORD"), true;
    server.Book().AddAccount(name, password);
    Say("OK");
  } else if (word == "fault") {
    std::string kind, a, b, c, d;
    in >> kind >> a >> b >> c >> d;
    unsigned long long x = 0, y = 0;
    if (kind == "chunks" && ParseNumber(a.c_str(), 1 << 20, x) && x > 0 && ParseNumber(b.c_str(), 60000, y)) {
      faults.chunkSize = x;
      faults.chunkDelayMs = static_cast<int>(y);
    } else if (kind == "oversize" && ParseNumber(a.c_str(), 1 << 22, x) && (b == "front" || b == "back")) {
      faults.oversize = x;
      faults.padFront = b == "front";
    } else if (kind == "close") {
      faults.closeWithoutReply = true;
    } else if (kind == "stall" && ParseNumber(a.c_str(), 1 << 22, x) && ParseNumber(b.c_str(), 600000, y)) {
      faults.stall = true;
      faults.stallAfter = x;
      faults.stallMs = static_cast<int>(y);
    } else if (kind == "zero" && ParseNumber(a.c_str(), 1 << 22, x)) {
      faults.zero = true;
      faults.zeroAt = x;
    } else if (kind == "raw" && FromHex(a, faults.rawBytes)) {
      faults.raw = true;
    } else if (kind == "refuse") {
      faults.refuse = true;
    } else if (kind == "code" && !a.empty() && a.size() <= 8 && (b == "refuse" || b == "close" || b == "raw")) {
      sim::TradingFaults::CodeFault only;
      only.refuse = b == "refuse";
      only.closeWithoutReply = b == "close";
      if (b == "raw" && (!FromHex(c, only.rawBytes) || (!d.empty() && d != "reset"))) {
        Say("ERR fault code CODE raw HEX [reset]");
        return true;
      }
      only.raw = b == "raw";
      only.resetAfter = d == "reset";
      faults.byCode[a] = only;
    } else {
      Say("ERR unknown fault: " + line);
      return true;
    }
    server.SetFaults(faults);
    Say("OK");
  } else {
    Say("ERR unknown command: " + word);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long port = 0, seed = 1;
  sim::TradingServer* serverPtr = nullptr;
  std::vector<std::pair<std::string, std::string>> accounts;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--port" && ParseNumber(value, 65535, port)) {
      ++i;
    } else if (arg == "--seed" && ParseNumber(value, ~0ull, seed)) {
      ++i;
    } else if (arg == "--account" && value && std::strchr(value, ':')) {
      std::string v = value;
      accounts.emplace_back(v.substr(0, v.find(':')), v.substr(v.find(':') + 1));
      ++i;
    } else {
      std::fprintf(stderr, "usage: %s [--port N] [--seed N] [--account NAME:PASSWORD]...\n", argv[0]);
      return 2;
    }
  }

  // Signals arrive through a descriptor, so that every thread started below
  // inherits the blocked mask and only this loop sees them.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  pthread_sigmask(SIG_BLOCK, &mask, nullptr);
  signal(SIGPIPE, SIG_IGN);
  int sigfd = signalfd(-1, &mask, SFD_CLOEXEC);
  if (sigfd < 0) {
    std::perror("signalfd");
    return 1;
  }

  sim::TradingServer server(seed);
  serverPtr = &server;
  for (const auto& [name, password] : accounts) server.Book().AddAccount(name, password);
  if (!server.Start(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "cannot listen on port %llu\n", port);
    return 1;
  }
  Say("LISTENING " + std::to_string(server.Port()));

  sim::TradingFaults faults;
  std::string pending;
  bool stdinOpen = true;
  for (;;) {
    // A closed standard input still reports a hang-up whatever it is asked
    // for: once closed it leaves the poll (a negative descriptor is skipped),
    // or the loop would spin.
    pollfd fds[2] = {{sigfd, POLLIN, 0}, {stdinOpen ? STDIN_FILENO : -1, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents) {
      char buf[4096];
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0) {
        // Without a controller the server keeps serving until a signal.
        stdinOpen = false;
        continue;
      }
      pending.append(buf, static_cast<size_t>(n));
      bool quit = false;
      size_t nl;
      while (!quit && (nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        quit = !Command(server, faults, line);
      }
      if (quit) break;
      if (pending.size() > (1 << 20)) pending.clear();
    }
  }
  serverPtr->Stop();
  close(sigfd);
  return 0;
}
