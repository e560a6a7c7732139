#pragma once
// Reading what the argument recorder (tests/platform/base/ArgRecorder.cpp)
// wrote about how it was started: it writes to the FIFO named by
// $ARG_RECORD_FIFO the argument count, each argument after the program name
// in hex, then the program name as run, one item a line.
//
// Header-only, so that every test folder can use it without a link edit.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

// Waits up to timeoutMs for one start's record on `fifo` (opened without
// blocking, so a start that never comes fails instead of hanging).
inline bool ReadArgRecord(const std::string& fifo, std::vector<std::string>& args, std::string& program,
                          int timeoutMs = 10000) {
  int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  std::string data;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool sawWriter = false;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 200) < 0) break;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof(buf));
    if (n > 0) {
      data.append(buf, static_cast<size_t>(n));
      sawWriter = true;
    } else if (n == 0 && (sawWriter || (p.revents & POLLHUP))) {
      break;
    }
  }
  ::close(fd);
  std::vector<std::string> lines;
  for (size_t pos = 0, nl; (nl = data.find('\n', pos)) != std::string::npos; pos = nl + 1)
    lines.push_back(data.substr(pos, nl - pos));
  if (lines.size() < 2) return false;
  size_t count = std::stoul(lines[0]);
  if (lines.size() != count + 2) return false;
  auto unhex = [](const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
  };
  args.clear();
  for (size_t i = 1; i <= count; ++i) args.push_back(unhex(lines[i]));
  program = lines.back();
  return true;
}

}  // namespace testsupport
