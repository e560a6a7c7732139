/*
 * Runs the trading test server's threads. Start opens a loopback listener and an acceptor thread
 * that polls the wake event and the listener. Each accepted connection gets a worker thread that
 * reads one CR LF line, records it, gets a reply from the book and sends it shaped by the current
 * faults. The mutex guards stopping, closeListener, faults, requests and the worker list. Serve
 * copies the faults once under it, so a SetFaults during a reply only affects later connections.
 * Stop joins the acceptor before the workers, since only the acceptor adds workers.
 */
#include "sim/trading-server/TradingServer.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include "platform/base/CodePage.h"
#include "platform/net/Address.h"
#include "platform/net/NetError.h"
#include "platform/net/Poller.h"

namespace sim {

namespace net = platform::net;

namespace {

constexpr int kRequestTimeoutMs = 10000;
constexpr int kSendTimeoutMs = 10000;

// Splits at every '|' and keeps empty fields, so "a||b" gives three fields, a trailing bar gives a
// trailing empty field, and an empty line gives one empty field.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t bar = line.find('|', start);
    fields.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return fields;
}

std::string GbkToUtf8(const std::string& s) {
  return platform::WideToUtf8(platform::GbkBytesToWide(s));
}
std::string Utf8ToGbk(const std::string& s) {
  return platform::WideToGbkBytes(platform::Utf8ToWide(s));
}

}  // namespace

TradingServer::TradingServer(uint64_t seed) : book(seed) {}

TradingServer::~TradingServer() {
  Stop();
}

bool TradingServer::Start(uint16_t wanted) {
  if (!listener.Listen(net::LoopbackAddress(), wanted)) return false;
  port = listener.Port();
  acceptor = std::thread([this] { AcceptLoop(); });
  return true;
}

void TradingServer::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  stopped.notify_all();
  wake.Set();
  if (acceptor.joinable()) acceptor.join();
  // The acceptor has already returned, so the list can no longer grow. Workers notice stopping in
  // Pause or within one 200 ms receive slice.
  std::list<Worker> all;
  {
    std::lock_guard<std::mutex> guard(lock);
    all.swap(workers);
  }
  for (auto& w : all)
    if (w.thread.joinable()) w.thread.join();
  listener.Close();
}

void TradingServer::StopListening() {
  // The acceptor owns the listener; it closes it when woken.
  std::unique_lock<std::mutex> guard(lock);
  closeListener = true;
  wake.Set();
  // Wait until it is closed, so that a connect right after this call fails.
  stopped.wait_for(guard, std::chrono::seconds(5), [this] { return !closeListener || stopping; });
}

void TradingServer::SetFaults(const TradingFaults& f) {
  std::lock_guard<std::mutex> guard(lock);
  faults = f;
}

std::deque<std::string> TradingServer::Requests() {
  std::lock_guard<std::mutex> guard(lock);
  return requests;
}

void TradingServer::ClearRequests() {
  std::lock_guard<std::mutex> guard(lock);
  requests.clear();
}

// The predicate makes a stop set before the call return false at once, and it keeps spurious
// wakeups from cutting the pause short.
bool TradingServer::Pause(int ms) {
  std::unique_lock<std::mutex> guard(lock);
  return !stopped.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping; });
}

void TradingServer::Reap() {
  std::list<Worker> finished;
  {
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = workers.begin(); it != workers.end();) {
      auto next = std::next(it);
      // Splice moves list nodes without copying them, so the Worker that a running thread points
      // to stays at the same address.
      if (it->done) finished.splice(finished.end(), workers, it);
      it = next;
    }
  }
  for (auto& w : finished) w.thread.join();
}

void TradingServer::AcceptLoop() {
  for (;;) {
    net::Poller poller;
    poller.Add(wake);
    if (listener.IsOpen()) poller.Add(listener);
    poller.Wait(1000);
    // The event is reset before the flags are read under the lock. A Set that came before the
    // Reset already left its flag set, so no request to stop or unlisten is lost.
    wake.Reset();
    Reap();
    {
      std::lock_guard<std::mutex> guard(lock);
      if (stopping) return;
      if (closeListener) {
        listener.Close();
        closeListener = false;
        stopped.notify_all();
      }
    }
    if (!listener.IsOpen() || !poller.IsReady(1)) continue;
    net::TcpSocket socket;
    if (!listener.Accept(socket, 0)) continue;
    std::lock_guard<std::mutex> guard(lock);
    if (workers.size() >= kMaxConnections) continue;  // closes the socket
    workers.emplace_back();
    // The pointer stays valid for the thread's whole life: list nodes do not move when others are
    // added or removed, and Reap only takes a worker after done is set.
    Worker* w = &workers.back();
    w->thread = std::thread([this, w, s = std::move(socket)]() mutable {
      Serve(std::move(s));
      std::lock_guard<std::mutex> g(lock);
      w->done = true;
    });
  }
}

void TradingServer::Serve(net::TcpSocket socket) {
  // Read one line, up to and including its CR LF.
  std::string line;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestTimeoutMs);
  while (line.find("\r\n") == std::string::npos && line.size() < kMaxLine) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // The 10 s deadline is read in slices of at most 200 ms, so a stopping server is noticed
    // quickly even while a client sends nothing.
    long n = socket.Receive(buffer, sizeof buffer, static_cast<int>(std::min<long long>(left.count(), 200)));
    // The peer has closed. Whatever arrived is recorded below but not answered.
    if (n == 0) break;
    if (n < 0) {
      if (socket.LastError() == net::kNetTimedOut) {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping) return;
        continue;
      }
      return;
    }
    line.append(buffer, static_cast<size_t>(n));
  }
  size_t end = line.find("\r\n");
  TradingFaults f;
  {
    std::lock_guard<std::mutex> guard(lock);
    // A line without CR LF is recorded only when the peer closed or kMaxLine was reached; a
    // deadline returns before this. Bytes after the first CR LF are neither recorded nor answered.
    requests.push_back(end == std::string::npos ? line : line.substr(0, end + 2));
    while (requests.size() > kMaxRequests) requests.pop_front();
    f = faults;
  }
  // Without a whole line there is nothing to answer: close.
  if (end == std::string::npos) return;
  // The key is the text before the first '|', or the whole line when there is none, because npos
  // makes min pick end. For "1001|x\r\n" the key is "1001".
  const auto byCode = f.byCode.find(line.substr(0, std::min(end, line.find('|'))));
  const TradingFaults::CodeFault* only = byCode == f.byCode.end() ? nullptr : &byCode->second;
  if (f.closeWithoutReply || (only && only->closeWithoutReply)) return;

  std::string reply;
  // Order of precedence: the code's raw bytes, then the global raw bytes, then the book's reply.
  // Padding and the zero byte apply to all three.
  if (only && only->raw) {
    reply = only->rawBytes;
  } else if (f.raw) {
    reply = f.rawBytes;
  } else {
    reply = Utf8ToGbk(book.Reply(SplitFields(GbkToUtf8(line.substr(0, end))), f.refuse || (only && only->refuse)));
  }
  // Padding only grows a reply. With oversize 100 and a 30-byte reply, 70 'x' bytes are added; an
  // oversize at or below the size does nothing.
  if (f.oversize > reply.size()) {
    std::string pad(f.oversize - reply.size(), 'x');
    reply = f.padFront ? pad + reply : reply + pad;
  }
  // This runs after padding, so zeroAt indexes the padded reply.
  if (f.zero && f.zeroAt < reply.size()) reply[f.zeroAt] = '\0';

  size_t limit = reply.size();
  // A stallAfter of 0 sends nothing before the silence.
  if (f.stall) limit = std::min(limit, f.stallAfter);
  size_t sent = 0;
  while (sent < limit) {
    size_t piece = f.chunkSize ? std::min(f.chunkSize, limit - sent) : limit - sent;
    if (!socket.SendAll(reply.data() + sent, piece, kSendTimeoutMs)) return;
    sent += piece;
    // The delay falls only between pieces, never after the last one.
    if (f.chunkSize && sent < limit && f.chunkDelayMs > 0 && !Pause(f.chunkDelayMs)) return;
  }
  if (f.stall && !Pause(f.stallMs)) return;
  if (only && only->resetAfter) {
    // Closing with a zero linger time sends a reset, not an orderly end.
    linger hard{1, 0};
    ::setsockopt(socket.Fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    socket.Close();
    return;
  }
  // The reply ends with an orderly end of stream, so the client reads it through to the close.
  socket.ShutdownSend();
}

}  // namespace sim
