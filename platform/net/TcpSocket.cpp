/*
 * Implements the socket over a non-blocking descriptor and a small state machine. Open gives kOpen
 * and StartConnect gives kConnecting; then Connect's poll or TakeEvents moves the socket to
 * kConnected or kFailed, and Close returns it to kClosed. Each waiting call retries EINTR and, on
 * EAGAIN, polls against one Deadline made at its start, so partial progress never extends the
 * time-out. errno values pass through NetErrorFromErrno before they reach lastError_. PollInterest
 * and TakeEvents are the two halves a Poller uses: one picks what to watch, the other interprets
 * what poll reported.
 */
#include "platform/net/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/base/Deadline.h"
#include "platform/net/Address.h"
#include "platform/net/NetError.h"

namespace platform::net {

namespace {

// Polls one descriptor until the deadline. Returns the revents (0 on
// time-out) or -1 with errno set.
int PollOne(int fd, short events, const Deadline& deadline) {
  pollfd p{fd, events, 0};
  int r = PollUntil(&p, 1, deadline);
  // A positive result means the single entry is ready, so its revents are returned instead of the
  // count.
  return r > 0 ? p.revents : r;
}

sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = address;
  return sa;
}

int PendingSocketError(int fd) {
  int err = 0;
  socklen_t len = sizeof err;
  // Reading SO_ERROR also clears the pending error; if the query itself fails, its own errno is
  // returned as the error.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
  return err;
}

}  // namespace

TcpSocket::TcpSocket(int acceptedFd) : fd_(acceptedFd), state_(State::kConnected) {}

TcpSocket::~TcpSocket() {
  Close();
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), state_(other.state_.exchange(State::kClosed)), lastError_(other.LastError()) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    state_ = other.state_.exchange(State::kClosed);
    lastError_ = other.LastError();
  }
  return *this;
}

// Always returns false, so callers can record the reason and return in one statement.
bool TcpSocket::Fail(int err) {
  lastError_ = err;
  return false;
}

bool TcpSocket::CheckConnected() {
  if (fd_ < 0) return Fail(kNetNotSocket);
  if (state_ != State::kConnected) return Fail(kNetNotConnected);
  return true;
}

bool SocketsAvailable() {
  TcpSocket probe;
  return probe.Open();
}

bool TcpSocket::Open() {
  // Close sets the state to kClosed first, so a failed socket() leaves the object closed.
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd_ < 0) return Fail(NetErrorFromErrno(errno));
  // Requests and replies are small and sent whole; do not hold them back.
  int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  state_ = State::kOpen;
  lastError_ = 0;
  return true;
}

bool TcpSocket::StartConnect(uint32_t address, uint16_t port) {
  // A socket whose earlier attempt failed gets a fresh descriptor: a failed
  // connect leaves the old one unusable.
  if ((fd_ < 0 || state_ == State::kFailed) && !Open()) return false;
  // A socket that is already connecting reports kNetAlready, and a connected one reports
  // kNetIsConnected.
  if (state_ != State::kOpen) return Fail(state_ == State::kConnected ? kNetIsConnected : kNetAlready);
  sockaddr_in sa = MakeAddress(address, port);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 || errno == EINPROGRESS) {
    // Even an immediate success is reported through TakeEvents, so that an
    // event-driven owner always sees exactly one connect event.
    state_ = State::kConnecting;
    // kNetWouldBlock matches what NetErrorFromErrno gives for EINPROGRESS, whether or not connect
    // finished at once.
    lastError_ = kNetWouldBlock;
    return true;
  }
  int err = errno;
  state_ = State::kFailed;
  return Fail(NetErrorFromErrno(err));
}

bool TcpSocket::Connect(uint32_t address, uint16_t port, int timeoutMs) {
  if (!StartConnect(address, port)) return false;
  const Deadline deadline(timeoutMs);
  // POLLERR or POLLHUP also end the wait; the pending socket error below then tells success from
  // failure.
  int revents = PollOne(fd_, POLLOUT, deadline);
  if (revents < 0) {
    state_ = State::kFailed;
    return Fail(NetErrorFromErrno(errno));
  }
  if (revents == 0) {
    state_ = State::kFailed;
    return Fail(kNetTimedOut);
  }
  int err = PendingSocketError(fd_);
  if (err != 0) {
    state_ = State::kFailed;
    return Fail(NetErrorFromErrno(err));
  }
  state_ = State::kConnected;
  lastError_ = 0;
  return true;
}

long TcpSocket::Send(const void* data, size_t size) {
  if (!CheckConnected()) return -1;
  for (;;) {
    ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n >= 0) {
      lastError_ = 0;
      return static_cast<long>(n);
    }
    if (errno == EINTR) continue;
    lastError_ = NetErrorFromErrno(errno);
    return -1;
  }
}

bool TcpSocket::SendAll(const void* data, size_t size, int timeoutMs) {
  if (!CheckConnected()) return false;
  const Deadline deadline(timeoutMs);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Only a full buffer, or a send that took nothing, leads to the poll below; any other error
    // ends the call.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Fail(NetErrorFromErrno(errno));
    int revents = PollOne(fd_, POLLOUT, deadline);
    if (revents < 0) return Fail(NetErrorFromErrno(errno));
    if (revents == 0) return Fail(kNetTimedOut);
    // POLLERR/POLLHUP: the next send reports the error.
  }
  lastError_ = 0;
  return true;
}

long TcpSocket::Receive(void* buffer, size_t size, int timeoutMs) {
  if (!CheckConnected()) return -1;
  const Deadline deadline(timeoutMs);
  for (;;) {
    ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n >= 0) {
      lastError_ = 0;
      return static_cast<long>(n);
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      lastError_ = NetErrorFromErrno(errno);
      return -1;
    }
    // This is checked only after a first attempt, so a zero time-out still returns data already
    // queued, and it reports kNetWouldBlock rather than kNetTimedOut.
    if (timeoutMs == 0) {
      lastError_ = kNetWouldBlock;
      return -1;
    }
    int revents = PollOne(fd_, POLLIN, deadline);
    if (revents < 0) {
      lastError_ = NetErrorFromErrno(errno);
      return -1;
    }
    if (revents == 0) {
      lastError_ = kNetTimedOut;
      return -1;
    }
  }
}

bool TcpSocket::ReceiveAll(void* buffer, size_t size, int timeoutMs, size_t* received) {
  const Deadline deadline(timeoutMs);
  char* p = static_cast<char*>(buffer);
  size_t got = 0;
  bool ok = true;
  while (got < size) {
    int wait = deadline.RemainingMs();
    // A remaining time of 0 is passed as 1, because 0 would make Receive return kNetWouldBlock
    // without waiting at all.
    long n = Receive(p + got, size - got, wait == 0 ? 1 : wait);
    // A time-out while the overall deadline still has time left is retried instead of ending the
    // call.
    if (n < 0 && lastError_ == kNetTimedOut && deadline.RemainingMs() > 0) continue;
    if (n <= 0) {
      // A peer close before size bytes arrived is reported as kNetNotConnected; for example, after
      // 3 of 8 bytes, received is set to 3.
      if (n == 0) lastError_ = kNetNotConnected;
      ok = false;
      break;
    }
    got += static_cast<size_t>(n);
  }
  if (received) *received = got;
  return ok;
}

int TcpSocket::WaitReadable(int timeoutMs) {
  if (fd_ < 0) {
    lastError_ = kNetNotSocket;
    return -1;
  }
  int revents = PollOne(fd_, POLLIN, Deadline(timeoutMs));
  if (revents < 0) {
    lastError_ = NetErrorFromErrno(errno);
    return -1;
  }
  if (revents == 0) {
    lastError_ = kNetTimedOut;
    return 0;
  }
  // An error or hang-up counts as readable: the next receive reports it.
  return 1;
}

void TcpSocket::ShutdownSend() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void TcpSocket::Shutdown() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void TcpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // kClosed makes PollInterest return 0, so a Poller still listing the socket skips it.
  state_ = State::kClosed;
}

short TcpSocket::PollInterest() const {
  switch (state_) {
    case State::kConnecting:
      return POLLOUT;
    case State::kConnected:
      return POLLIN;
    default:
      return 0;
  }
}

NetEvents TcpSocket::TakeEvents(short revents) {
  NetEvents ev;
  // An empty report, or a closed socket, gives no event and leaves the state unchanged.
  if (fd_ < 0 || revents == 0) return ev;
  if (state_ == State::kConnecting) {
    if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return ev;
    int err = PendingSocketError(fd_);
    // An error or hang-up with no pending error and no writability is still a failed connect,
    // reported as refused.
    if (err == 0 && !(revents & POLLOUT)) err = ECONNREFUSED;
    ev.connect = true;
    if (err != 0) {
      ev.connectError = NetErrorFromErrno(err);
      state_ = State::kFailed;
    } else {
      state_ = State::kConnected;
    }
    return ev;
  }
  if (state_ != State::kConnected) return ev;
  if (!(revents & (POLLIN | POLLERR | POLLHUP))) return ev;
  // Look before reading: data still queued is a read even when the peer has
  // already closed; the close is reported once everything was read.
  char probe;
  for (;;) {
    // MSG_PEEK leaves the byte queued for the owner's Receive. MSG_DONTWAIT keeps a spurious
    // report from blocking, and EAGAIN then yields no event.
    ssize_t n = ::recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
      ev.read = true;
    } else if (n == 0) {
      ev.close = true;
    } else if (errno == EINTR) {
      continue;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
      ev.read = true;
      // A receive error is delivered as a read event carrying readError, not as a close.
      ev.readError = NetErrorFromErrno(errno);
    }
    break;
  }
  return ev;
}

uint16_t TcpSocket::LocalPort() const {
  return LocalPortOf(fd_);
}

}  // namespace platform::net
