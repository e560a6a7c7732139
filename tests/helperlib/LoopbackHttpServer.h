#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the helper library's tests and
// benchmark. One thread accepts, one thread serves each connection; every
// wait is bounded and Stop() ends them all. Paths:
//   /bytes/N      N body bytes of the pattern, with Content-Length
//   /stall/N      claims 16 MB, sends N bytes, then waits for the peer to go
//   /chunked      chunked body of kChunkedTotal pattern bytes
//   /trickle      kTrickleTotal bytes, a few at a time
//   /redirect     302 to /bytes/100
//   /loop         302 to itself
//   /tofile       302 to a file: URL
//   /status/N     status N with a small error page
//   /silent       never answers
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pashlettest {

// The byte at offset i of every body the server sends.
inline char PatternByte(size_t i) {
  return static_cast<char>((i * 7 + i / 251 + 3) & 0xFF);
}

constexpr size_t kChunkedTotal = 1 + 100 + 1000 + 5000;
constexpr size_t kTrickleTotal = 200;
constexpr size_t kStallClaimed = 16u << 20;

class LoopbackHttpServer {
 public:
  LoopbackHttpServer() = default;
  ~LoopbackHttpServer() { Stop(); }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool Start();
  void Stop();
  int Port() const { return port_; }
  // Body bytes the server has sent so far over all connections.
  size_t BodyBytesSent() const { return sent_.load(); }

 private:
  void Accept();
  void Serve(int fd);
  bool SendAll(int fd, const char* data, size_t size);
  bool SendBody(int fd, size_t from, size_t count);
  bool WaitPeerGone(int fd, int timeoutMs);

  int listen_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> sent_{0};
  std::thread acceptor_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::vector<Worker> workers_;
};

}  // namespace pashlettest
