/*
 * Keeps a pollfd array for poll and, beside it, one pointer per entry to the TcpSocket it stands
 * for, null for descriptors added directly. Wait refreshes the socket entries from their current
 * state before polling. Revents, IsReady and FirstReady then read the results until the next Wait.
 */
#include "platform/net/Poller.h"

#include <cerrno>

#include "platform/base/Deadline.h"
#include "platform/base/Waitable.h"
#include "platform/net/NetError.h"
#include "platform/net/TcpListener.h"
#include "platform/net/TcpSocket.h"

namespace platform::net {

void Poller::Clear() {
  entries_.clear();
  sockets_.clear();
}

size_t Poller::Add(int fd, short events) {
  entries_.push_back(pollfd{fd, events, 0});
  sockets_.push_back(nullptr);
  return entries_.size() - 1;
}

size_t Poller::Add(const Waitable& waitable) {
  return Add(waitable.PollFd(), waitable.PollEvents());
}

size_t Poller::Add(const TcpSocket& socket) {
  // The placeholder descriptor -1 is replaced at each Wait from the socket's state.
  size_t i = Add(-1, 0);
  sockets_[i] = &socket;
  return i;
}

size_t Poller::Add(const TcpListener& listener) {
  return Add(listener.Fd(), POLLIN);
}

int Poller::Wait(int timeoutMs) {
  for (size_t i = 0; i < entries_.size(); ++i) {
    entries_[i].revents = 0;
    if (const TcpSocket* s = sockets_[i]) {
      // A socket with nothing to wait for gets a negative descriptor: poll
      // skips it, and the indexes stay in step with the caller's list.
      short interest = s->PollInterest();
      entries_[i].fd = interest != 0 ? s->Fd() : -1;
      entries_[i].events = interest;
    }
  }
  const int r = PollUntil(entries_.data(), entries_.size(), Deadline(timeoutMs));
  // errno is read at once; a successful wait resets LastError to 0.
  lastError_ = r < 0 ? NetErrorFromErrno(errno) : 0;
  return r;
}

int Poller::FirstReady() const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].revents != 0) return static_cast<int>(i);
  return -1;
}

}  // namespace platform::net
