#include "session/SocketEngine.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/base/CodePage.h"
#include "platform/net/Address.h"
#include "platform/net/NetError.h"
#include "session/QuoteMessages.h"

namespace session {

namespace {

// Handles are numbered across every engine of the process, so that a handle
// of one engine never equals a handle of another (a chart dialog holds
// handles of two clients at once).
std::atomic<uint64_t> g_nextConnId{0};

constexpr int kStopWaitMs = 3000;
constexpr size_t kStopSlot = 0;
constexpr size_t kWakeSlot = 1;
constexpr size_t kFirstConnSlot = 2;

// What one connection may receive in one round of the worker before the
// others' turn: a peer that sends without pause must not keep the worker
// from the other connections' frames and keep-alives. What is left waits in
// the socket for the next round.
constexpr size_t kReceiveBytesPerRound = 16 * 1024;

// The wake semaphore only says "rebuild the wait list"; the worker takes every
// unit at once when it wakes. Between two rebuilds it gets one unit per
// Connect and one per CloseConn, which an owner may repeat on a record not yet
// destroyed, so no small number bounds it. A Release past the maximum would
// find the worker woken anyway, but the maximum leaves no room for even that.
constexpr int kWakeMaximum = std::numeric_limits<int>::max();

}  // namespace

template <EngineBuild B>
BasicSocketEngine<B>::BasicSocketEngine() = default;

template <EngineBuild B>
BasicSocketEngine<B>::~BasicSocketEngine() {
  StopWorker();
}

template <EngineBuild B>
bool BasicSocketEngine<B>::Start() {
  std::lock_guard<Lock> held(lock_);
  if (running_.load()) return true;
  auto stopEvent = std::make_unique<platform::Event>(platform::Event::ResetMode::Auto);
  auto wake = std::make_unique<platform::Semaphore>(0, kWakeMaximum);
  if (!stopEvent->Valid() || !wake->Valid()) return false;
  stopEvent_ = std::move(stopEvent);
  wake_ = std::move(wake);
  stopFlag_.store(false);
  if (!worker_.Start([this] { WorkerLoop(); }, true)) return false;
  running_.store(true);
  worker_.Resume();
  return true;
}

template <EngineBuild B>
ConnHandle BasicSocketEngine<B>::Connect(platform::WStringView address, uint16_t port, uintptr_t tag, bool framed,
                                         ConnHandle* out) {
  std::lock_guard<Lock> held(lock_);
  if (!running_.load() && !Start()) return {};
  // A record its owner closed no longer counts, although it stays listed
  // until the worker's next rebuild: an owner that closes one connection
  // and opens the next (a chart changing its period) must not run out of
  // room because the worker has not come round yet.
  const auto open = std::count_if(records_.begin(), records_.end(),
                                  [](const auto& r) { return r->GetState() != ConnRecord::kClosed; });
  if (static_cast<size_t>(open) >= kMaxConnections) return {};

  const std::string narrow = platform::WideToMultiByte(platform::kCpAnsi, address);
  const uint32_t ip = platform::net::DottedAddressOrNone(narrow);
  auto rec = std::make_unique<ConnRecord>(ConnHandle{++g_nextConnId}, kInlineBodySize, framed, tag);
  // The attempt starts before the record is listed: the worker never sees a
  // socket whose state the caller is still changing, and an attempt that
  // fails at once leaves nothing behind.
  if (!rec->socket.Open() || !rec->socket.StartConnect(ip, port)) return {};

  const ConnHandle handle = rec->Handle();
  if (out) *out = handle;
  records_.push_back(std::move(rec));
  wake_->Release();
  return handle;
}

template <EngineBuild B>
void BasicSocketEngine<B>::CloseConn(ConnHandle conn) {
  std::lock_guard<Lock> held(lock_);
  if (ConnRecord* rec = FindListed(conn)) CloseRecord(*rec);
}

template <EngineBuild B>
void BasicSocketEngine<B>::CloseRecord(ConnRecord& rec) {
  rec.socket.Shutdown();
  rec.SetState(ConnRecord::kClosed);
  // The worker destroys closed records when it rebuilds its wait list, which
  // this signal makes it do before it looks at any socket again.
  wake_->Release();
}

template <EngineBuild B>
void BasicSocketEngine<B>::Stop() {
  StopWorker();
}

template <EngineBuild B>
void BasicSocketEngine<B>::StopWorker() {
  {
    std::lock_guard<Lock> held(lock_);
    if (!running_.load()) return;
    stopFlag_.store(true);
    stopEvent_->Set();
    running_.store(false);
  }
  // The worker may be waiting for the lock or finishing a callback; apart
  // from its wait for work, which the stop signal ends, every wait of its own
  // is bounded, so it ends. Nothing it uses is freed before it has.
  if (!worker_.Join(kStopWaitMs)) worker_.Join(platform::kInfinite);
  std::lock_guard<Lock> held(lock_);
  records_.clear();
  stopEvent_.reset();
  wake_.reset();
}

template <EngineBuild B>
ConnRecord* BasicSocketEngine<B>::FindListed(ConnHandle conn) {
  if (!conn) return nullptr;
  for (auto& r : records_)
    if (r->Handle() == conn) return r.get();
  return nullptr;
}

template <EngineBuild B>
int BasicSocketEngine<B>::Send(ConnHandle conn, const void* body, int length, uint8_t flags) {
  std::lock_guard<Lock> held(lock_);
  ConnRecord* rec = FindListed(conn);
  return rec ? SendFrame(*rec, body, length, flags) : -1;
}

template <EngineBuild B>
int BasicSocketEngine<B>::SendFrame(ConnRecord& rec, const void* body, int length, uint8_t flags) {
  if (rec.GetState() != ConnRecord::kConnected || length < 0 || (length > 0 && !body)) return -1;
  const int timeoutMs = sendTimeoutMs_.load();
  bool sent;
  if (rec.Framed()) {
    // Header and body leave in one send, so a small message is one segment.
    const size_t total = ConnRecord::kHeaderSize + static_cast<size_t>(length);
    if (sendBuffer_.size() < total) sendBuffer_.resize(total);
    uint8_t* p = sendBuffer_.data();
    const std::string header = BuildFrameHeader(static_cast<uint32_t>(length), flags);
    std::memcpy(p, header.data(), ConnRecord::kHeaderSize);
    if (length > 0) std::memcpy(p + ConnRecord::kHeaderSize, body, static_cast<size_t>(length));
    sent = rec.socket.SendAll(p, total, timeoutMs);
  } else {
    sent = rec.socket.SendAll(body, static_cast<size_t>(length), timeoutMs);
  }
  if (sent) return 1;
  // A part of the message may have gone out: the stream cannot carry another
  // frame. Shutting the socket down makes the worker see the end of the
  // connection and report it through OnClose, so the owner reconnects.
  rec.socket.Shutdown();
  return -1;
}

template <EngineBuild B>
uintptr_t BasicSocketEngine<B>::SetConnTag(ConnHandle conn, uintptr_t tag) requires(B == EngineBuild::kQuote) {
  std::lock_guard<Lock> held(lock_);
  ConnRecord* rec = FindListed(conn);
  if (!rec) return 0;
  return std::exchange(rec->tag, tag);
}

template <EngineBuild B>
void BasicSocketEngine<B>::WorkerLoop() {
  platform::net::Poller poller;
  std::vector<ConnRecord*> polled;
  Rebuild(poller, polled);
  while (!stopFlag_.load()) {
    const int ready = poller.Wait(platform::kInfinite);
    if (stopFlag_.load()) break;
    if (ready < 0) {
      Rebuild(poller, polled);
      continue;
    }
    if (ready == 0) continue;
    if (poller.IsReady(kStopSlot)) break;
    if (poller.IsReady(kWakeSlot)) {
      // The list changed: closed records go before any socket is looked at,
      // so no event of a closed connection is ever handled.
      while (wake_->TryConsume()) {
      }
      Rebuild(poller, polled);
      continue;
    }
    for (size_t k = kFirstConnSlot; k < poller.Size() && !stopFlag_.load(); ++k) {
      if (const short revents = poller.Revents(k)) HandleEvents(*polled[k - kFirstConnSlot], revents);
    }
  }
}

template <EngineBuild B>
void BasicSocketEngine<B>::Rebuild(platform::net::Poller& poller, std::vector<ConnRecord*>& polled) {
  std::lock_guard<Lock> held(lock_);
  std::erase_if(records_, [](const std::unique_ptr<ConnRecord>& r) { return r->GetState() == ConnRecord::kClosed; });
  poller.Clear();
  poller.Add(*stopEvent_);
  poller.Add(*wake_);
  polled.clear();
  for (auto& r : records_) {
    poller.Add(r->socket);
    polled.push_back(r.get());
  }
}

template <EngineBuild B>
void BasicSocketEngine<B>::HandleEvents(ConnRecord& rec, short revents) {
  std::unique_lock<Lock> held(lock_);
  switch (rec.GetState()) {
    case ConnRecord::kClosed:
      // Closed by its owner; destroyed at the next rebuild, reported never.
      return;

    case ConnRecord::kConnecting: {
      const platform::net::NetEvents ev = rec.socket.TakeEvents(revents);
      if (!ev.connect) return;
      if (ev.connectError != 0) {
        CloseRecord(rec);
        NotifyConnect(held, rec, false);
      } else {
        rec.BeginReceiving();
        rec.SetState(ConnRecord::kConnected);
        NotifyConnect(held, rec, true);
      }
      return;
    }

    case ConnRecord::kConnected: {
      if (!(revents & (POLLIN | POLLERR | POLLHUP))) return;
      // Receives as much as the record has room for and hands out every
      // whole message it holds, until the socket has no more for now: the
      // frames that arrived together cost one receive and one wait. A
      // receive that filled the room may have left more behind, so it is
      // followed by another, up to the round's share; the rest waits for
      // the next round, after the other connections. No receive asks for
      // more than is left of the share: a body with a buffer of its own has
      // room for all its missing bytes, megabytes of them.
      for (size_t taken = 0;;) {
        const std::span<uint8_t> into = rec.NextReceive();
        const size_t asked = std::min(into.size(), kReceiveBytesPerRound - taken);
        const long n = rec.socket.Receive(into.data(), asked, 0);
        if (n > 0) {
          ConnRecord::Progress progress = rec.Received(static_cast<size_t>(n));
          while (progress == ConnRecord::Progress::kBody) {
            const std::span<const uint8_t> body = rec.Body();
            NotifyReceive(held, rec, body.data(), static_cast<int>(body.size()));
            // The owner may have closed the connection, or the engine may be
            // stopping: nothing more of it is delivered then.
            if (rec.GetState() != ConnRecord::kConnected || stopFlag_.load()) return;
            progress = rec.FinishBody();
          }
          if (progress == ConnRecord::Progress::kMore) {
            if (static_cast<size_t>(n) < asked) return;  // the socket is drained
            taken += static_cast<size_t>(n);
            if (taken >= kReceiveBytesPerRound) return;
            continue;
          }
          // kTooLong: the peer announced a body we will not hold; drop it.
        } else if (n < 0 && rec.socket.LastError() == platform::net::kNetWouldBlock) {
          // Readiness without data (the data went to an earlier receive): the
          // connection is alive, nothing to do.
          return;
        }
        // End of the stream (every complete frame before it was delivered by
        // earlier notifications), a broken connection, or a refused body.
        CloseRecord(rec);
        NotifyClose(held, rec);
        return;
      }
    }
  }
}

template <EngineBuild B>
void BasicSocketEngine<B>::NotifyConnect(std::unique_lock<Lock>& held, ConnRecord& rec, bool ok) {
  const uintptr_t tag = rec.tag;
  if constexpr (kCallbacksUnderLock) {
    this->OnConnect(ok, tag, rec.Handle());
  } else {
    held.unlock();
    this->OnConnect(ok, tag);
    held.lock();
  }
}

template <EngineBuild B>
void BasicSocketEngine<B>::NotifyClose(std::unique_lock<Lock>& held, ConnRecord& rec) {
  const uintptr_t tag = rec.tag;
  if constexpr (kCallbacksUnderLock) {
    this->OnClose(tag, rec.Handle());
  } else {
    held.unlock();
    this->OnClose(tag);
    held.lock();
  }
}

template <EngineBuild B>
void BasicSocketEngine<B>::NotifyReceive(std::unique_lock<Lock>& held, ConnRecord& rec, const uint8_t* data,
                                         int length) {
  const uintptr_t tag = rec.tag;
  if constexpr (kCallbacksUnderLock) {
    this->OnReceive(data, length, tag, rec.Handle());
  } else {
    // Only the worker touches the body buffer, and only the worker destroys
    // records, so both stay valid while the lock is released.
    held.unlock();
    this->OnReceive(data, length, tag);
    held.lock();
  }
}

template class BasicSocketEngine<EngineBuild::kQuote>;
template class BasicSocketEngine<EngineBuild::kTrading>;

}  // namespace session
