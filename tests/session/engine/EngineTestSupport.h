#pragma once
// Helpers of the engine tests: frames written out byte by byte, a loopback
// peer that plays the server, and a thread-safe log of engine callbacks.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"
#include "session/ConnRecord.h"

namespace session::test {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// Length (little-endian), the flags byte twice, four zero bytes, body.
Bytes Frame(const Bytes& body, uint8_t flags = 0);
// A header alone, announcing `length` bytes.
Bytes Header(uint32_t length, uint8_t flags = 0);
Bytes Pattern(size_t n, uint8_t seed);
Bytes Concat(std::initializer_list<Bytes> parts);

// The server side of one test: listens on 127.0.0.1, accepts connections,
// and sends and reads with time-outs. Calls without an index use the
// connection accepted last.
class LoopbackPeer {
 public:
  LoopbackPeer();
  uint16_t Port() const { return listener_.Port(); }

  // Accepts the next connection; false when none came within the time-out.
  bool Accept(int timeoutMs = 5000);
  size_t Count() const { return conns_.size(); }
  platform::net::TcpSocket& Conn(size_t i) { return conns_.at(i); }
  platform::net::TcpSocket& Conn() { return conns_.back(); }

  bool Send(const Bytes& bytes) { return Send(Conn(), bytes); }
  static bool Send(platform::net::TcpSocket& s, const Bytes& bytes);
  // Sends, then waits until the client has received every byte, so that the
  // next bytes reach it as a separate piece.
  bool SendPiece(const Bytes& bytes);
  // Sends, then waits until every byte lies in the client's receive queue,
  // read or not: a client busy elsewhere finds all of it when it next looks.
  bool SendQueued(platform::net::TcpSocket& s, const Bytes& bytes);
  // Reads exactly n bytes (empty on time-out or close).
  static Bytes Receive(platform::net::TcpSocket& s, size_t n, int timeoutMs = 5000);
  Bytes Receive(size_t n, int timeoutMs = 5000) { return Receive(Conn(), n, timeoutMs); }
  // True when nothing arrives within the time.
  static bool Silent(platform::net::TcpSocket& s, int timeoutMs);
  // True when the client's side was closed (end of stream or reset).
  static bool ClientClosed(platform::net::TcpSocket& s, int timeoutMs = 5000);
  bool ClientClosed() { return ClientClosed(Conn()); }

 private:
  // Waits until the client acknowledged every byte sent on `s`, and when
  // `read`, until it has also read them.
  bool WaitClientHas(platform::net::TcpSocket& s, bool read, int timeoutMs);

  platform::net::TcpListener listener_;
  std::vector<platform::net::TcpSocket> conns_;
};

struct EngineEvent {
  enum Kind { kConnect, kClose, kReceive } kind;
  bool ok = false;
  uintptr_t tag = 0;
  ConnHandle conn;
  Bytes data;
};

class EventLog {
 public:
  void Add(EngineEvent e);
  // Waits until at least n events of `kind` were logged.
  bool WaitFor(EngineEvent::Kind kind, size_t n, std::chrono::milliseconds timeout = 5s);
  size_t Count(EngineEvent::Kind kind);
  std::vector<EngineEvent> Of(EngineEvent::Kind kind);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<EngineEvent> events_;
};

}  // namespace session::test
