/*
 * Owns one listening descriptor. Listen creates it non-blocking, binds it and listens. Accept
 * tries accept4 and, while nothing is queued, waits with poll until its deadline; it retries after
 * signals and after connections that were aborted before they were taken. Accepted descriptors are
 * handed to a TcpSocket through its private constructor, which marks them connected.
 */
#include "platform/net/TcpListener.h"

#include <arpa/inet.h>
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

TcpListener::~TcpListener() {
  Close();
}

// The source is left with descriptor -1, so its destructor and Close release nothing.
TcpListener::TcpListener(TcpListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), lastError_(other.lastError_) {}

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    lastError_ = other.lastError_;
  }
  return *this;
}

bool TcpListener::Listen(uint32_t address, uint16_t port, int backlog) {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd_ < 0) {
    lastError_ = NetErrorFromErrno(errno);
    return false;
  }
  int one = 1;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = address;
  // errno is saved into lastError_ before Close, whose close call could otherwise change it.
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_, backlog) != 0) {
    lastError_ = NetErrorFromErrno(errno);
    Close();
    return false;
  }
  lastError_ = 0;
  return true;
}

bool TcpListener::Accept(TcpSocket& out, int timeoutMs) {
  if (fd_ < 0) {
    lastError_ = kNetNotSocket;
    return false;
  }
  // One deadline for the whole call: a connection another thread took first
  // does not start the wait again.
  const Deadline deadline(timeoutMs);
  for (;;) {
    // The descriptor is non-blocking, so an empty queue returns EAGAIN at once and the wait
    // happens in the poll below.
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // Move assignment closes any descriptor that out held before.
      out = TcpSocket(fd);
      lastError_ = 0;
      return true;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      lastError_ = NetErrorFromErrno(errno);
      return false;
    }
    pollfd p{fd_, POLLIN, 0};
    int r = PollUntil(&p, 1, deadline);
    if (r == 0) {
      lastError_ = kNetTimedOut;
      return false;
    }
    if (r < 0) {
      lastError_ = NetErrorFromErrno(errno);
      return false;
    }
  }
}

void TcpListener::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Gives 0 while not listening, since fd_ is then -1.
uint16_t TcpListener::Port() const {
  return LocalPortOf(fd_);
}

}  // namespace platform::net
