#pragma once
// Runs vq-trading-server as a child process for tests: starts it on a free
// loopback port, sends control commands over its standard input and reads
// the answers from its standard output, each with a time-out. The destructor
// stops it with SIGTERM (SIGKILL only if it does not end in time).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/ChildProgram.h"

namespace testing_support {

class TradingServerProcess {
 public:
  TradingServerProcess() = default;
  ~TradingServerProcess();
  TradingServerProcess(const TradingServerProcess&) = delete;
  TradingServerProcess& operator=(const TradingServerProcess&) = delete;

  // Starts the server with these extra arguments; false when it did not
  // report its port (it does once it listens) within the time-out.
  bool Start(const std::vector<std::string>& args = {});
  uint16_t Port() const { return port_; }

  // Sends one command line and returns the first answer line ("" on
  // time-out or when the server is gone).
  std::string Command(const std::string& line);
  // The request lines the server recorded, byte for byte.
  std::vector<std::string> Requests();

  // SIGTERM, then waits for the end. Returns the exit status as waitpid
  // reports it, or -1 when the server had to be killed.
  int Stop();

 private:
  std::string ReadLine(int timeoutMs = testsupport::kAnswerTimeoutMs);

  testsupport::Child child_;
  bool running_ = false;
  uint16_t port_ = 0;
};

// A raw client for the server's own tests: connects to 127.0.0.1:port, sends
// `request` as it stands and reads until the server closes or `timeoutMs`
// passes. `closed` tells whether the server closed, `reset` whether it
// ended the connection with a reset. With halfClose the client ends its
// sending side after the request.
struct RawReply {
  bool connected = false;
  bool closed = false;
  bool reset = false;
  std::string bytes;
};
RawReply RawExchange(uint16_t port, const std::string& request, int timeoutMs = 5000, bool halfClose = false);

// Bytes as the lower-case hex of the "fault ... raw HEX" commands.
inline std::string ToHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

}  // namespace testing_support
