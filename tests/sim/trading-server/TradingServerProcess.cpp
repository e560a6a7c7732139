#include "TradingServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace testing_support {

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kCommandTimeoutMs = 5000;

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

}  // namespace

TradingServerProcess::~TradingServerProcess() {
  Stop();
}

bool TradingServerProcess::Start(const std::vector<std::string>& args) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  std::string program = std::string(VQ_BINARY_DIR) + "/bin/vq-trading-server";
  std::vector<std::string> all = {program, "--port", "0"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  toServer_ = in[1];
  fromServer_ = out[0];
  if (rc != 0) {
    pid_ = -1;
    return false;
  }
  std::string first = ReadLine(kStartTimeoutMs);
  if (first.rfind("LISTENING ", 0) != 0) return false;
  port_ = static_cast<uint16_t>(std::atoi(first.c_str() + 10));
  return port_ != 0;
}

std::string TradingServerProcess::ReadLine(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    size_t nl = buffered_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    pollfd p{fromServer_, POLLIN, 0};
    int left = MsLeft(deadline);
    if (left == 0 || poll(&p, 1, left) <= 0) return "";
    char buf[4096];
    ssize_t n = read(fromServer_, buf, sizeof buf);
    if (n <= 0) return "";
    buffered_.append(buf, static_cast<size_t>(n));
  }
}

std::string TradingServerProcess::Command(const std::string& line) {
  if (pid_ < 0) return "";
  std::string text = line + "\n";
  if (write(toServer_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
  return ReadLine(kCommandTimeoutMs);
}

std::vector<std::string> TradingServerProcess::Requests() {
  std::vector<std::string> out;
  std::string head = Command("requests");
  if (head.rfind("OK ", 0) != 0) return out;
  int n = std::atoi(head.c_str() + 3);
  for (int i = 0; i < n; ++i) {
    std::string line = ReadLine(kCommandTimeoutMs);
    if (line.rfind("REQ ", 0) != 0) break;
    out.push_back(FromHex(line.substr(4)));
  }
  return out;
}

int TradingServerProcess::Stop() {
  if (pid_ < 0) return -1;
  kill(pid_, SIGTERM);
  int status = -1;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  bool ended = false;
  // waitpid has no time-out; the pipe closing tells that the server ended.
  while (!ended) {
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      ended = true;
      break;
    }
    if (MsLeft(deadline) == 0) break;
    pollfd p{fromServer_, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buf[4096];
      if (read(fromServer_, buf, sizeof buf) <= 0) {
        // End of output: the process is gone or about to be reaped.
        if (waitpid(pid_, &status, 0) == pid_) ended = true;
        break;
      }
    }
  }
  if (!ended) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    status = -1;
  }
  close(toServer_);
  close(fromServer_);
  toServer_ = fromServer_ = -1;
  pid_ = -1;
  return status;
}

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
    if (left == 0 || poll(&p, 1, left) <= 0) break;
    char buf[4096];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      reply.closed = true;
      break;
    }
    reply.bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return reply;
}

}  // namespace testing_support
