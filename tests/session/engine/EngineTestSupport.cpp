/*
 * Builds the byte sequences the engine tests send and runs the server side of their connections. A
 * frame is a 10-byte header (length little-endian, the flags byte twice, four zero bytes) followed
 * by the body. LoopbackPeer keeps every accepted socket in arrival order and blocks on the
 * system's TCP socket table until sent bytes have been acknowledged or read by the client.
 * EventLog appends events under one mutex and wakes every waiter on each append.
 */
#include "EngineTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/net/Address.h"
#include "platform/net/NetError.h"

namespace session::test {

// For n = 0x1234 the header starts 0x34, 0x12, 0, 0, then the flags byte at offsets 4 and 5 and
// zeros at 6 to 9.
Bytes Header(uint32_t n, uint8_t flags) {
  return {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24), flags, flags, 0, 0, 0, 0};
}

Bytes Frame(const Bytes& body, uint8_t flags) {
  Bytes f = Header(static_cast<uint32_t>(body.size()), flags);
  // Growing the vector keeps the 10 header bytes in front and leaves room for the body copied
  // after them.
  f.resize(10 + body.size());
  std::copy(body.begin(), body.end(), f.begin() + 10);
  return f;
}

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  // The byte wraps modulo 256, so seed 1 gives 1, 14, 27, and so on, and neighbouring bytes always
  // differ.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

LoopbackPeer::LoopbackPeer() {
  // Port 0 lets the system choose a free port, which Port() reads back from the listener.
  listener_.Listen(platform::net::LoopbackAddress(), 0);
}

bool LoopbackPeer::Accept(int timeoutMs) {
  platform::net::TcpSocket s;
  if (!listener_.Accept(s, timeoutMs)) return false;
  conns_.push_back(std::move(s));
  return true;
}

bool LoopbackPeer::Send(platform::net::TcpSocket& s, const Bytes& bytes) {
  return s.SendAll(bytes.data(), bytes.size(), 5000);
}

bool LoopbackPeer::SendPiece(const Bytes& bytes) {
  // Always waits on the connection accepted last, even when bytes went to an older one.
  return Send(bytes) && WaitClientHas(Conn(), true, 5000);
}

bool LoopbackPeer::SendQueued(platform::net::TcpSocket& s, const Bytes& bytes) {
  return Send(s, bytes) && WaitClientHas(s, false, 5000);
}

Bytes LoopbackPeer::Receive(platform::net::TcpSocket& s, size_t n, int timeoutMs) {
  Bytes b(n);
  if (!s.ReceiveAll(b.data(), n, timeoutMs)) return {};
  return b;
}

bool LoopbackPeer::Silent(platform::net::TcpSocket& s, int timeoutMs) {
  return s.WaitReadable(timeoutMs) == 0;
}

bool LoopbackPeer::ClientClosed(platform::net::TcpSocket& s, int timeoutMs) {
  uint8_t b;
  // Bytes the client sends are read and dropped until the stream ends (0), a time-out (false) or
  // another error such as a reset (true).
  for (;;) {
    long n = s.Receive(&b, 1, timeoutMs);
    if (n == 0) return true;
    if (n < 0) return s.LastError() != platform::net::kNetTimedOut;
  }
}

// From the system's table of TCP sockets: every byte we sent was acknowledged
// (our row's send queue is empty) and, when asked, the client has read it
// (its row's receive queue is empty).
bool LoopbackPeer::WaitClientHas(platform::net::TcpSocket& s, bool read, int timeoutMs) {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  // The client's port is the only key that picks this connection's rows out of the table.
  if (::getpeername(s.Fd(), reinterpret_cast<sockaddr*>(&peer), &len) != 0) return false;
  const unsigned clientPort = ntohs(peer.sin_port);
  const unsigned serverPort = Port();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // The first line holds the column headings.
    std::getline(table, line);
    bool acked = false, emptied = !read;
    while (std::getline(table, line)) {
      unsigned localAddr, localPort, remoteAddr, remotePort, state, txQueue, rxQueue;
      // Rows are matched by port alone. On loopback each connection appears twice: once from the
      // client's end and once from the server's end.
      if (std::sscanf(line.c_str(), " %*d: %x:%x %x:%x %x %x:%x", &localAddr, &localPort, &remoteAddr, &remotePort,
                      &state, &txQueue, &rxQueue) != 7)
        continue;
      // The client's row: an empty receive queue means it has read every byte that arrived.
      if (read && localPort == clientPort && remotePort == serverPort) emptied = rxQueue == 0;
      // The server's row: an empty send queue means every byte was acknowledged.
      if (localPort == serverPort && remotePort == clientPort) acked = txQueue == 0;
    }
    if (acked && emptied) return true;
    ::poll(nullptr, 0, 1);
  }
  return false;
}

void EventLog::Add(EngineEvent e) {
  std::lock_guard<std::mutex> g(mutex_);
  events_.push_back(std::move(e));
  changed_.notify_all();
}

bool EventLog::WaitFor(EngineEvent::Kind kind, size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> g(mutex_);
  // Counts again on each wake-up, so false comes back only when the time-out passes with fewer
  // than n matching events.
  return changed_.wait_for(g, timeout, [&] {
    size_t c = 0;
    for (const auto& e : events_) c += e.kind == kind;
    return c >= n;
  });
}

size_t EventLog::Count(EngineEvent::Kind kind) {
  return Of(kind).size();
}

std::vector<EngineEvent> EventLog::Of(EngineEvent::Kind kind) {
  std::lock_guard<std::mutex> g(mutex_);
  std::vector<EngineEvent> out;
  for (const auto& e : events_)
    if (e.kind == kind) out.push_back(e);
  return out;
}

}  // namespace session::test
