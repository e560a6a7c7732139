#pragma once
// One wait over several sockets, events and semaphores, for a worker thread.
//
// The worker lists what it waits on (its stop event, a wake semaphore that
// announces changes of its connection list, and its sockets), waits, and then
// looks at the entries in list order. Entries keep the index Add returned
// until the next Clear, so a worker can map "entry k" back to "connection
// k - 2" as it built the list.
//
//   Poller p;
//   p.Add(stop); p.Add(wake);
//   for (auto& c : conns) p.Add(c.socket);
//   if (p.Wait(kInfinite) > 0) {
//     int k = p.FirstReady();
//     ... k >= 2: NetEvents ev = conns[k - 2].socket.TakeEvents(p.Revents(k));
//   }
//
// Events and semaphores (any platform::Waitable) are only watched: the wait
// consumes nothing, so the worker takes the signal itself (TryConsume, or
// Reset of an auto-reset event) when it acts on it.
//
// A socket's interest follows its state (TcpSocket::PollInterest) and is
// read again at every Wait, so a socket whose connect finished is watched for
// input from the next Wait on without rebuilding the list. A listed socket
// must therefore stay alive (and not move) until the next Clear.
#include <poll.h>

#include <cstddef>
#include <vector>

namespace platform {
class Waitable;
}

namespace platform::net {

class TcpSocket;
class TcpListener;

class Poller {
 public:
  void Clear();
  size_t Add(int fd, short events);
  size_t Add(const Waitable& waitable);
  size_t Add(const TcpSocket& socket);
  size_t Add(const TcpListener& listener);
  size_t Size() const { return entries_.size(); }

  // Waits up to timeoutMs (kInfinite: no limit) until at least one entry is
  // ready. Returns the number of ready entries, 0 on time-out, -1 on error
  // (LastError). A signal does not end the wait early.
  int Wait(int timeoutMs);

  // Readiness of entry i from the last Wait (poll's revents; 0 when not ready).
  short Revents(size_t i) const { return i < entries_.size() ? entries_[i].revents : 0; }
  bool IsReady(size_t i) const { return Revents(i) != 0; }
  // The lowest ready index, or -1.
  int FirstReady() const;

  int LastError() const { return lastError_; }

 private:
  std::vector<pollfd> entries_;
  std::vector<const TcpSocket*> sockets_;  // parallel to entries_; null for other entries
  int lastError_ = 0;
};

}  // namespace platform::net
