/*
 * Starts the trading server binary as a child process and drives it as a test would. Start puts
 * "--port 0" before the caller's arguments and learns the real port from the first line the server
 * prints. Command, Requests and Stop then talk to it over its standard input and output, each read
 * bounded by a time-out. running_ guards every exchange, so a stopped server gets no more commands
 * and Stop runs once. RawExchange is a separate loopback client that sends bytes as given and
 * reports how the server ended the connection.
 */
#include "TradingServerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace testing_support {

namespace {

using testsupport::Clock;
using testsupport::MsLeft;

// Turns each pair of hex digits into one byte, so "4142" gives "AB"; a last single digit is
// dropped.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

}  // namespace

TradingServerProcess::~TradingServerProcess() {
  Stop();
}

// running_ is set before the first line is read, so a server that fails to report its port is
// still stopped by the destructor.
bool TradingServerProcess::Start(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--port", "0"};
  all.insert(all.end(), args.begin(), args.end());
  if (!child_.Start(std::string(VQ_BINARY_DIR) + "/bin/vq-trading-server", all)) return false;
  running_ = true;
  std::string first = ReadLine(testsupport::kStartTimeoutMs);
  if (first.rfind("LISTENING ", 0) != 0) return false;
  // The port is read from offset 10, just past "LISTENING "; a port of 0 counts as a failed start.
  port_ = static_cast<uint16_t>(std::atoi(first.c_str() + 10));
  return port_ != 0;
}

std::string TradingServerProcess::ReadLine(int timeoutMs) {
  std::string line;
  return child_.ReadLine(line, timeoutMs) ? line : std::string();
}

std::string TradingServerProcess::Command(const std::string& line) {
  if (!running_ || !child_.WriteLine(line)) return "";
  return ReadLine();
}

// Reads the count n from "OK n", then at most n lines; the first line not starting with "REQ "
// ends the list early, so a time-out gives a shorter result.
std::vector<std::string> TradingServerProcess::Requests() {
  std::vector<std::string> out;
  std::string head = Command("requests");
  if (head.rfind("OK ", 0) != 0) return out;
  int n = std::atoi(head.c_str() + 3);
  for (int i = 0; i < n; ++i) {
    std::string line = ReadLine();
    if (line.rfind("REQ ", 0) != 0) break;
    out.push_back(FromHex(line.substr(4)));
  }
  return out;
}

// Clearing running_ first makes a second call, such as the destructor's, return -1 without
// signalling again.
int TradingServerProcess::Stop() {
  if (!running_) return -1;
  running_ = false;
  child_.Signal(SIGTERM);
  int status = -1;
  if (!child_.Wait(status, testsupport::kAnswerTimeoutMs)) {
    child_.Kill();
    status = -1;
  }
  return status;
}

// connected stays false when the socket or the connection fails; MSG_NOSIGNAL keeps a send to a
// closed peer from raising SIGPIPE.
RawReply RawExchange(uint16_t port, const std::string& request, int timeoutMs, bool halfClose) {
  RawReply reply;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return reply;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return reply;
  }
  reply.connected = true;
  size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  if (halfClose) shutdown(fd, SHUT_WR);
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int left = MsLeft(deadline);
    // A passed deadline, or a poll that times out or fails, ends reading with closed still false.
    if (left == 0 || poll(&p, 1, left) <= 0) break;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    // A read of 0 is an orderly close; a negative read with ECONNRESET also marks the reply as
    // reset.
    if (n <= 0) {
      reply.closed = true;
      reply.reset = n < 0 && errno == ECONNRESET;
      break;
    }
    reply.bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return reply;
}

}  // namespace testing_support
