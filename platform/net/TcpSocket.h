#pragma once
// An IPv4 TCP socket, usable two ways:
//
// - Blocking style, for one exchange on the calling thread (sign-in, trading
//   requests): Connect, SendAll, Receive, ReceiveAll and WaitReadable each take
//   a time-out in milliseconds, so no call can hang the caller.
// - Event style, for a worker thread serving many connections: StartConnect
//   begins a connect without waiting; the worker puts the socket into a Poller
//   (its interest follows the socket's state) and turns each readiness report
//   into network events with TakeEvents: connect finished, data to read, or
//   the peer closed. Poll is level-triggered, so data left unread is reported
//   again at the next wait.
//
// The descriptor is always non-blocking underneath; the time-outs are
// implemented with poll. Failures return false or -1 and leave the reason in
// LastError() as a socket-layer number (NetError.h). Sends never raise
// SIGPIPE. The socket closes its descriptor when destroyed; it can be moved but
// not copied.
//
// Threads: one thread may send while another receives or takes events (a
// worker reading while the owner sends); LastError() then reports the latest
// failure of either. Open, Connect, Close and moves need the socket to
// themselves.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/base/Waitable.h"

namespace platform::net {

// Time-outs take platform::kInfinite for "wait without limit". Use it only
// where something else bounds the wait (a worker that also waits for its stop
// event).
using platform::kInfinite;

// The network events of one readiness report, in the order a worker should
// look at them. At most one of read, connect and close is set.
struct NetEvents {
  bool read = false;     // data can be received, or the receive would fail with readError
  int readError = 0;     // nonzero: the connection broke (reset, ...)
  bool connect = false;  // a started connect has finished
  int connectError = 0;  // nonzero: it failed (kNetRefused, kNetTimedOut, ...)
  bool close = false;    // the peer closed its side in order and all data was read
  int closeError = 0;
  bool Any() const { return read || connect || close; }
};

// The programs' socket start: sockets need no library start on this
// platform, so this only checks that the process can get one (it cannot when
// its descriptors are used up or there is no network stack).
bool SocketsAvailable();

class TcpSocket {
 public:
  enum class State { kClosed, kOpen, kConnecting, kConnected, kFailed };

  TcpSocket() = default;
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Creates the descriptor. False (with LastError) when the system has none
  // to give. Closes a descriptor held before.
  bool Open();

  // Blocking connect to an address in network byte order, bounded by
  // timeoutMs. Opens the socket first when needed (also after a failed
  // attempt, so a socket can simply be asked to connect again). Errors: kNetRefused,
  // kNetTimedOut, kNetUnreachable, kNetHostUnreachable, ... The all-ones
  // address (a host name given to the dotted parser) always fails.
  bool Connect(uint32_t address, uint16_t port, int timeoutMs);

  // Starts a connect without waiting. True when the attempt is under way (or
  // already done); its outcome arrives as a connect event from TakeEvents.
  // False when it failed at once (LastError says why).
  bool StartConnect(uint32_t address, uint16_t port);

  // One send call without waiting: the count of bytes the system took (maybe
  // fewer than `size`), or -1 (kNetWouldBlock when there was no room at all).
  long Send(const void* data, size_t size);

  // Sends every byte, waiting for room up to timeoutMs in all. True when all
  // went out; false on error or time-out (kNetTimedOut), after which an unknown
  // part may have been sent.
  bool SendAll(const void* data, size_t size, int timeoutMs);

  // One receive of at most `size` bytes, waiting up to timeoutMs for data
  // (0: do not wait). Returns the count received, 0 when the peer closed (or
  // when `size` is 0), or
  // -1: kNetTimedOut when nothing came in time (kNetWouldBlock when timeoutMs
  // was 0), or the connection's error.
  long Receive(void* buffer, size_t size, int timeoutMs);

  // Receives exactly `size` bytes within timeoutMs in all. False when the
  // peer closed first (kNetNotConnected), on error, or on time-out
  // (kNetTimedOut); `received` tells how many bytes arrived all the same.
  bool ReceiveAll(void* buffer, size_t size, int timeoutMs, size_t* received = nullptr);

  // Waits until data (or the peer's close) can be received. 1 ready,
  // 0 timed out, -1 error.
  int WaitReadable(int timeoutMs);

  // Shuts down sending (the peer reads the end of the stream) or both ways.
  void ShutdownSend();
  void Shutdown();
  // Releases the descriptor. Safe to call more than once.
  void Close();

  // Poll interest for the socket's state: writability while a started connect
  // is pending, input once connected, nothing otherwise.
  short PollInterest() const;
  // Turns the readiness reported by poll for this socket into network events
  // and updates the state (a successful connect makes it kConnected). A report
  // with nothing to act on gives no event; a live connection is never
  // reported closed while unread data remains.
  NetEvents TakeEvents(short revents);

  int Fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  State GetState() const { return state_.load(std::memory_order_relaxed); }
  int LastError() const { return lastError_.load(std::memory_order_relaxed); }

  // The local port of a bound or connected socket; 0 when there is none.
  uint16_t LocalPort() const;

 private:
  friend class TcpListener;
  // Adopts an accepted descriptor as a connected socket.
  explicit TcpSocket(int acceptedFd);
  bool Fail(int err);
  // True on a connected socket; false with the reason in LastError otherwise.
  bool CheckConnected();

  int fd_ = -1;
  std::atomic<State> state_{State::kClosed};
  std::atomic<int> lastError_{0};
};

}  // namespace platform::net
