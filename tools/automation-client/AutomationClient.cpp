// A command-line client of a program's automation channel, for scripts that
// drive a demo run. Sends each request in order and prints each answer line.
//
// usage: vq-automation [--wait MS] <socket> <request>...
//   --wait MS   wait up to MS milliseconds for the socket to appear (default 10000)
// In a request, {Title} stands for the handle of the program's top-level
// window with that exact title, looked up just before the request is sent.
// Exits 0 when every request was answered {"ok":true,...}; 1 otherwise.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

class Channel {
 public:
  ~Channel() {
    if (fd_ >= 0) close(fd_);
  }
  bool Connect(const std::string& path, int waitMs) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
      fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd_ < 0) return false;
      if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
      close(fd_);
      fd_ = -1;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // The program is still starting: nothing to wait on but time.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // One request, one answer line; empty when the program did not answer
  // within the time-out or went away.
  std::string Ask(const std::string& request, int timeoutMs = 30000) {
    std::string line = request + "\n";
    if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return "";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string reply = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return reply;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "";
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
      char buf[4096];
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return "";
      buffer_.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  std::string buffer_;
};

// The handle of the window titled `title` in a "windows" answer; the writer
// puts each window's handle before its title.
std::string HandleOf(const std::string& windows, const std::string& title) {
  std::string key = "\"title\":\"" + title + "\"";
  auto at = windows.find(key);
  if (at == std::string::npos) return "";
  auto h = windows.rfind("\"handle\":", at);
  if (h == std::string::npos) return "";
  h += 9;
  auto end = windows.find_first_not_of("0123456789", h);
  return windows.substr(h, end - h);
}

bool Substitute(Channel& channel, std::string& request) {
  for (;;) {
    auto open = request.find('{');
    if (open == std::string::npos) return true;
    auto close = request.find('}', open);
    if (close == std::string::npos) return true;
    std::string handle = HandleOf(channel.Ask("windows"), request.substr(open + 1, close - open - 1));
    if (handle.empty()) return false;
    request.replace(open, close - open + 1, handle);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  int waitMs = 10000;
  if (arg + 1 < argc && std::strcmp(argv[arg], "--wait") == 0) {
    waitMs = std::atoi(argv[arg + 1]);
    arg += 2;
  }
  if (arg >= argc) {
    std::fprintf(stderr, "usage: vq-automation [--wait MS] <socket> <request>...\n");
    return 2;
  }
  Channel channel;
  if (!channel.Connect(argv[arg], waitMs)) {
    std::fprintf(stderr, "vq-automation: cannot connect to %s\n", argv[arg]);
    return 1;
  }
  for (++arg; arg < argc; ++arg) {
    std::string request = argv[arg];
    if (!Substitute(channel, request)) {
      std::fprintf(stderr, "vq-automation: no window for %s\n", argv[arg]);
      return 1;
    }
    std::string reply = channel.Ask(request);
    std::printf("%s -> %s\n", request.c_str(), reply.empty() ? "(no answer)" : reply.c_str());
    std::fflush(stdout);
    if (reply.rfind("{\"ok\":true", 0) != 0) return 1;
  }
  return 0;
}
