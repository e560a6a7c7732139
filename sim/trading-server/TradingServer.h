#pragma once
// The trading test server: one request line per connection, a GBK reply, then
// close. Fault switches change how the reply goes out, so that the client's
// transport can be tested against chunked, oversize, cut, silent and missing
// replies. Every request line is recorded byte for byte.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/Event.h"
#include "platform/net/TcpListener.h"
#include "sim/trading-server/TradingBook.h"

namespace sim {

struct TradingFaults {
  size_t chunkSize = 0;   // nonzero: send the reply in pieces of this size
  int chunkDelayMs = 0;   // pause between pieces
  size_t oversize = 0;    // nonzero: pad the reply with 'x' to this many bytes
  bool padFront = false;  // padding goes before the reply instead of after
  bool closeWithoutReply = false;
  bool stall = false;  // send stallAfter bytes, then stay silent
  size_t stallAfter = 0;
  int stallMs = 0;
  bool zero = false;  // put a zero byte at zeroAt
  size_t zeroAt = 0;
  bool raw = false;  // reply with rawBytes exactly
  std::string rawBytes;
  bool refuse = false;  // every request gets its refusal

  // Switches for the requests of one code (the line's first field) only, so
  // that, say, a sign-in succeeds while the code download fails. For that
  // code they are tried before the switches above.
  struct CodeFault {
    bool refuse = false;             // the request's refusal
    bool closeWithoutReply = false;  // close without a byte
    bool raw = false;                // reply with rawBytes exactly
    std::string rawBytes;
    bool resetAfter = false;  // end the reply with a reset, not a close
  };
  std::map<std::string, CodeFault> byCode;
};

class TradingServer {
 public:
  explicit TradingServer(uint64_t seed);
  ~TradingServer();

  // Listens on 127.0.0.1 and starts accepting. False when the port is taken.
  bool Start(uint16_t port);
  uint16_t Port() const { return port; }
  // Stops accepting, wakes every connection and joins all threads.
  void Stop();
  // Closes the listening socket: connects are refused from now on.
  void StopListening();

  void SetFaults(const TradingFaults& faults);
  TradingBook& Book() { return book; }

  // The request lines received, oldest first, byte for byte (CR LF included).
  std::deque<std::string> Requests();
  void ClearRequests();

  static constexpr size_t kMaxRequests = 1000;
  static constexpr size_t kMaxLine = 65536;
  static constexpr size_t kMaxConnections = 32;

 private:
  void AcceptLoop();
  void Serve(platform::net::TcpSocket socket);
  // Sleeps up to ms; false when the server is stopping.
  bool Pause(int ms);
  void Reap();

  TradingBook book;
  platform::net::TcpListener listener;
  platform::Event wake;  // auto-reset: wakes the acceptor
  uint16_t port = 0;
  std::thread acceptor;

  std::mutex lock;
  std::condition_variable stopped;
  bool stopping = false;
  bool closeListener = false;
  TradingFaults faults;
  std::deque<std::string> requests;
  struct Worker {
    std::thread thread;
    bool done = false;
  };
  std::list<Worker> workers;
};

}  // namespace sim
