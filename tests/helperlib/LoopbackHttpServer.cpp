#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace pashlettest {

namespace {

// Bounds every poll on a peer in Serve and SendAll, and the default wait passed to WaitPeerGone,
// at 30 seconds.
constexpr int kIoTimeoutMs = 30000;

bool StartsWith(const std::string& s, const char* prefix) {
  // rfind from position 0 can only match at the start, so "/bytes/5" matches "/bytes/" and
  // "/x/bytes/5" does not.
  return s.rfind(prefix, 0) == 0;
}

}  // namespace

bool LoopbackHttpServer::Start() {
  // If Start returns false, descriptors already opened stay stored and are closed by Stop or the
  // destructor.
  if (::pipe2(wake_, O_CLOEXEC) != 0) return false;
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port is left 0 so the kernel picks one; getsockname then reads the chosen port back into
  // a.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 64) != 0 ||
      ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return false;
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
  return true;
}

void LoopbackHttpServer::Stop() {
  if (acceptor_.joinable()) {
    // The wake byte is never read, so the pipe stays readable and wakes every current and later
    // poll on wake_[0].
    stopping_ = true;
    char c = 0;
    (void)!::write(wake_[1], &c, 1);
    acceptor_.join();
  }
  // After the acceptor has joined, nothing adds to workers_, so the list is taken under the lock
  // and joined outside it.
  std::vector<Worker> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& w : workers) w.thread.join();
  // Resetting to -1 lets a second Stop, such as the destructor's after an explicit Stop, close
  // nothing twice.
  for (int* fd : {&listen_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void LoopbackHttpServer::Accept() {
  for (;;) {
    pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) continue;
    // Any readiness on the wake pipe, or the stop flag, ends the acceptor before it accepts again.
    if (p[1].revents || stopping_) return;
    int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    // Joins the connections that ended, so a long benchmark keeps few threads.
    std::erase_if(workers_, [](Worker& w) {
      if (!w.done->load()) return false;
      w.thread.join();
      return true;
    });
    // The flag is shared with the worker, which sets it after closing its socket; the next accept
    // then joins that finished thread without blocking.
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back(Worker{std::thread([this, fd, done] {
                                Serve(fd);
                                ::close(fd);
                                *done = true;
                              }),
                              done});
  }
}

// Waits until the peer closes (or the server stops, or the time-out).
bool LoopbackHttpServer::WaitPeerGone(int fd, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || stopping_) return false;
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, static_cast<int>(left.count())) <= 0) continue;
    if (p[1].revents) return false;
    char buf[512];
    // Data from the peer is read and discarded; only end of stream or an error counts as the peer
    // gone.
    if (::recv(fd, buf, sizeof buf, 0) <= 0) return true;
  }
}

bool LoopbackHttpServer::SendAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    pollfd p[2] = {{fd, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
    // Waits for room before each non-blocking send; a timeout, a poll error or the wake byte ends
    // with false.
    if (::poll(p, 2, kIoTimeoutMs) <= 0 || p[1].revents) return false;
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool LoopbackHttpServer::SendBody(int fd, size_t from, size_t count) {
  constexpr size_t kBlock = 64 * 1024;
  std::string block;
  for (size_t done = 0; done < count;) {
    // For count 100000 this sends a block of 65536 bytes, then one of 34464.
    size_t n = std::min(kBlock, count - done);
    block.resize(n);
    // Bytes follow the absolute offset, so chunks sent with a running offset continue one pattern.
    for (size_t i = 0; i < n; ++i) block[i] = PatternByte(from + done + i);
    if (!SendAll(fd, block.data(), n)) return false;
    sent_ += n;
    done += n;
  }
  return true;
}

void LoopbackHttpServer::Serve(int fd) {
  std::string request;
  while (request.find("\r\n\r\n") == std::string::npos) {
    // A head that passes 16384 bytes without a blank line drops the connection.
    if (request.size() > 16384) return;
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, kIoTimeoutMs) <= 0 || p[1].revents) return;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    request.append(buf, static_cast<size_t>(n));
  }
  // For "GET /bytes/5 HTTP/1.1", sp1 is 3, sp2 is 12 and path is "/bytes/5".
  size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return;
  const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
  auto head = [&](const std::string& status, const std::string& fields) {
    std::string h = "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + fields + "\r\n";
    return SendAll(fd, h.data(), h.size());
  };
  auto redirect = [&](const std::string& to) { head("302 Found", "Location: " + to + "\r\nContent-Length: 0\r\n"); };

  if (StartsWith(path, "/bytes/")) {
    // Parsing starts after the 7-character prefix; a tail with no digits gives 0.
    size_t n = std::strtoull(path.c_str() + 7, nullptr, 10);
    if (head("200 OK", "Content-Length: " + std::to_string(n) + "\r\n")) SendBody(fd, 0, n);
  } else if (StartsWith(path, "/stall/")) {
    size_t n = std::strtoull(path.c_str() + 7, nullptr, 10);
    // The header claims kStallClaimed bytes but only n follow, and the connection is then held
    // until the peer closes, a stop, or the timeout.
    if (head("200 OK", "Content-Length: " + std::to_string(kStallClaimed) + "\r\n") && SendBody(fd, 0, n))
      WaitPeerGone(fd, kIoTimeoutMs);
  } else if (path == "/chunked") {
    if (!head("200 OK", "Transfer-Encoding: chunked\r\n")) return;
    size_t offset = 0;
    for (size_t size : {1, 100, 1000, 5000}) {
      char line[32];
      // Chunk sizes are written in hex, so 5000 becomes "1388\r\n".
      int len = std::snprintf(line, sizeof line, "%zx\r\n", size);
      if (!SendAll(fd, line, static_cast<size_t>(len)) || !SendBody(fd, offset, size) || !SendAll(fd, "\r\n", 2))
        return;
      offset += size;
    }
    SendAll(fd, "0\r\n\r\n", 5);
  } else if (path == "/trickle") {
    if (!head("200 OK", "Content-Length: " + std::to_string(kTrickleTotal) + "\r\n")) return;
    for (size_t offset = 0; offset < kTrickleTotal; offset += 10) {
      if (!SendBody(fd, offset, 10)) return;
      // Paces the body so that it arrives in many small reads.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } else if (path == "/redirect") {
    redirect("/bytes/100");
  } else if (path == "/loop") {
    redirect("/loop");
  } else if (path == "/tofile") {
    redirect("file:///etc/hostname");
  } else if (StartsWith(path, "/status/")) {
    const std::string page = "<html>error page</html>";
    // The status line reuses the text after "/status/", so "/status/503" sends "503 Error".
    if (head(path.substr(8) + " Error", "Content-Length: " + std::to_string(page.size()) + "\r\n"))
      SendAll(fd, page.data(), page.size());
  } else if (path == "/silent") {
    WaitPeerGone(fd, kIoTimeoutMs);
  } else {
    head("404 Not Found", "Content-Length: 0\r\n");
  }
}

}  // namespace pashlettest
