// Frames per second through the socket engine, beside a bare loop that makes
// the same system calls without it (wait for readiness, receive exactly the
// header, wait, receive exactly the body). A peer thread pushes 200-byte
// frames over loopback as fast as the reader takes them.
//
// Counters: allocs_per_frame (heap allocations per delivered frame while
// measuring) and, for the long run, rss_growth_kib over ten million frames.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/net/Address.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"
#include "session/SocketEngine.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

// Counting replacements of the global allocation functions. GCC cannot see
// that these pair malloc with free and warns about the pairing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using platform::net::TcpSocket;

std::vector<uint8_t> FrameBlock(size_t bodySize, size_t frames) {
  std::vector<uint8_t> block;
  for (size_t f = 0; f < frames; ++f) {
    const uint32_t n = static_cast<uint32_t>(bodySize);
    const uint8_t header[10] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24), 0, 0, 0, 0, 0, 0};
    block.insert(block.end(), header, header + 10);
    for (size_t i = 0; i < bodySize; ++i) block.push_back(static_cast<uint8_t>(f + i));
  }
  return block;
}

// The peer: pushes frames until told to stop or until the reader goes away.
class Pusher {
 public:
  explicit Pusher(size_t bodySize) : block_(FrameBlock(bodySize, 65536 / (bodySize + 10) + 1)) {
    listener_.Listen(platform::net::LoopbackAddress(), 0);
  }
  ~Pusher() { Stop(); }
  uint16_t Port() const { return listener_.Port(); }

  bool AcceptAndRun() {
    if (!listener_.Accept(conn_, 5000)) return false;
    thread_ = std::thread([this] {
      while (!stop_.load(std::memory_order_relaxed))
        if (!conn_.SendAll(block_.data(), block_.size(), 1000)) break;
    });
    return true;
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    conn_.Close();
  }

 private:
  std::vector<uint8_t> block_;
  platform::net::TcpListener listener_;
  TcpSocket conn_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// Counts frames; the measuring thread sleeps until a target count is
// reached, so that it takes no processor time from the worker. A reader that
// stalls (the connection lost, the engine stuck) ends the wait instead of
// hanging the benchmark.
class CountingEngine : public session::CSocketEngine {
 public:
  ~CountingEngine() override { Stop(); }

  uint64_t Frames() const { return frames_.load(std::memory_order_acquire); }
  // False when no frame arrived for `stall` before the count was reached.
  bool WaitForFrames(uint64_t target, std::chrono::seconds stall = std::chrono::seconds(10)) {
    target_.store(target, std::memory_order_seq_cst);
    std::unique_lock<std::mutex> lock(mutex_);
    for (uint64_t seen = Frames();;) {
      if (reached_.wait_for(lock, stall, [&] { return Frames() >= target; })) return true;
      if (Frames() == seen) return false;
      seen = Frames();
    }
  }

 protected:
  void OnReceive(const uint8_t*, int, uintptr_t, session::ConnHandle) override {
    const uint64_t n = frames_.fetch_add(1, std::memory_order_seq_cst) + 1;
    if (n == target_.load(std::memory_order_seq_cst)) {
      std::lock_guard<std::mutex> lock(mutex_);
      reached_.notify_one();
    }
  }

 private:
  std::atomic<uint64_t> frames_{0};
  std::atomic<uint64_t> target_{0};
  std::mutex mutex_;
  std::condition_variable reached_;
};

long ResidentKib() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

constexpr uint64_t kBatch = 10000;

void BM_Engine(benchmark::State& state) {
  const size_t bodySize = static_cast<size_t>(state.range(0));
  Pusher pusher(bodySize);
  CountingEngine engine;
  if (!engine.Connect(u"127.0.0.1", pusher.Port(), 0, true) || !pusher.AcceptAndRun()) {
    state.SkipWithError("no connection");
    return;
  }
  if (!engine.WaitForFrames(kBatch)) {  // warmed up: buffers and the worker's list exist
    state.SkipWithError("the reader stalled");
    return;
  }
  uint64_t target = engine.Frames();
  const uint64_t allocsBefore = g_allocations.load();
  const uint64_t framesBefore = target;
  for (auto _ : state) {
    target += kBatch;
    if (!engine.WaitForFrames(target)) {
      state.SkipWithError("the reader stalled");
      break;
    }
  }
  const uint64_t frames = engine.Frames() - framesBefore;
  state.counters["allocs_per_frame"] = static_cast<double>(g_allocations.load() - allocsBefore) / frames;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
  engine.Stop();
  pusher.Stop();
}

// The same system calls without the engine.
bool ReceiveExactly(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 5000) <= 0) return false;
    const ssize_t got = ::recv(fd, p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

void BM_BareLoop(benchmark::State& state) {
  const size_t bodySize = static_cast<size_t>(state.range(0));
  Pusher pusher(bodySize);
  TcpSocket client;
  if (!client.Connect(platform::net::LoopbackAddress(), pusher.Port(), 5000) || !pusher.AcceptAndRun()) {
    state.SkipWithError("no connection");
    return;
  }
  std::vector<uint8_t> body(8192);
  uint8_t header[10];
  auto readFrame = [&] {
    if (!ReceiveExactly(client.Fd(), header, 10)) return false;
    const uint32_t n = header[0] | header[1] << 8 | header[2] << 16 | uint32_t(header[3]) << 24;
    return n <= body.size() && ReceiveExactly(client.Fd(), body.data(), n);
  };
  for (uint64_t i = 0; i < kBatch; ++i)
    if (!readFrame()) {
      state.SkipWithError("stream broke");
      return;
    }
  for (auto _ : state) {
    for (uint64_t i = 0; i < kBatch; ++i)
      if (!readFrame()) {
        state.SkipWithError("stream broke");
        break;
      }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kBatch));
  client.Close();
  pusher.Stop();
}

// Ten million frames: allocations and resident memory must not grow with them.
void BM_EngineTenMillionFrames(benchmark::State& state) {
  const size_t bodySize = static_cast<size_t>(state.range(0));
  Pusher pusher(bodySize);
  CountingEngine engine;
  if (!engine.Connect(u"127.0.0.1", pusher.Port(), 0, true) || !pusher.AcceptAndRun()) {
    state.SkipWithError("no connection");
    return;
  }
  if (!engine.WaitForFrames(kBatch)) {
    state.SkipWithError("the reader stalled");
    return;
  }
  const long rssBefore = ResidentKib();
  const uint64_t allocsBefore = g_allocations.load();
  const uint64_t start = engine.Frames();
  for (auto _ : state)
    if (!engine.WaitForFrames(start + 10'000'000)) state.SkipWithError("the reader stalled");
  const uint64_t frames = engine.Frames() - start;
  state.counters["allocs_per_frame"] = static_cast<double>(g_allocations.load() - allocsBefore) / frames;
  state.counters["rss_growth_kib"] = static_cast<double>(ResidentKib() - rssBefore);
  state.SetItemsProcessed(static_cast<int64_t>(frames));
  engine.Stop();
  pusher.Stop();
}

BENCHMARK(BM_Engine)->Arg(200)->Arg(8192)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareLoop)->Arg(200)->Arg(8192)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_EngineTenMillionFrames)->Arg(200)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
