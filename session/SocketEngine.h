#pragma once
// The event-driven TCP engine behind every live quote connection.
//
// One worker thread per engine waits for a stop signal, a wake signal that
// announces changes of the connection list, and the readiness of up to ten
// connections. It reassembles framed messages (10-byte header, then the body
// the header announces) and hands each whole body to OnReceive; it reports
// the end of a connect attempt through OnConnect and the end of a connection
// through OnClose. Sends go out from the caller's thread, bounded in time.
//
// One source serves two builds, which differ only where their programs need
// it:
//  - the quote client's build (CSocketEngine): callbacks run with the engine
//    lock held and name the connection; bodies up to 8,192 bytes are received
//    without an allocation; SetConnTag exists.
//  - the trading client's build (CTradeSocketEngine): callbacks run without
//    the lock, so that a callback may hand its data synchronously to a thread
//    that calls Send, CloseConn or Connect of the same engine; callbacks carry
//    only the tag; bodies up to 2,048 bytes are received inline.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/base/Event.h"
#include "platform/base/RecursiveLock.h"
#include "platform/base/Semaphore.h"
#include "platform/base/Strings.h"
#include "platform/base/Thread.h"
#include "platform/net/Poller.h"
#include "session/ConnRecord.h"

namespace session {

enum class EngineBuild { kQuote, kTrading };

// Callbacks of the quote client's build. They run on the worker thread with
// the engine lock held; the body is valid only during OnReceive.
class QuoteEngineEvents {
 public:
  virtual ~QuoteEngineEvents() = default;

 protected:
  virtual void OnConnect(bool /*ok*/, uintptr_t /*tag*/, ConnHandle /*conn*/) {}
  virtual void OnClose(uintptr_t /*tag*/, ConnHandle /*conn*/) {}
  virtual void OnReceive(const uint8_t* /*data*/, int /*length*/, uintptr_t /*tag*/, ConnHandle /*conn*/) {}
};

// Callbacks of the trading client's build. They run on the worker thread
// without the engine lock.
class TradeEngineEvents {
 public:
  virtual ~TradeEngineEvents() = default;

 protected:
  virtual void OnConnect(bool /*ok*/, uintptr_t /*tag*/) {}
  virtual void OnClose(uintptr_t /*tag*/) {}
  virtual void OnReceive(const uint8_t* /*data*/, int /*length*/, uintptr_t /*tag*/) {}
};

template <EngineBuild B>
class BasicSocketEngine : public std::conditional_t<B == EngineBuild::kQuote, QuoteEngineEvents, TradeEngineEvents> {
 public:
  static constexpr bool kCallbacksUnderLock = B == EngineBuild::kQuote;
  static constexpr size_t kInlineBodySize = B == EngineBuild::kQuote ? 8192 : 2048;
  static constexpr size_t kMaxConnections = 10;
  // A send waits at most this long for the peer to make room. A peer that
  // stops reading must not hold the caller (and every thread waiting for
  // the engine lock) for longer.
  static constexpr int kDefaultSendTimeoutMs = 5000;

  using Lock = platform::RecursiveLock;

  BasicSocketEngine();
  // Stops the engine when its owner did not, so that the worker never
  // outlives the records and the lock it uses. A derived class whose
  // callbacks use its own members stops the engine in its own destructor,
  // before those members go.
  ~BasicSocketEngine() override;
  BasicSocketEngine(const BasicSocketEngine&) = delete;
  BasicSocketEngine& operator=(const BasicSocketEngine&) = delete;

  // Starts the worker; true at once when it already runs.
  virtual bool Start();

  // Starts a connection attempt to a dotted IPv4 address (names are not
  // resolved). The engine is started first when needed. Returns the handle of
  // the new connection, or an empty handle when ten connections are listed,
  // the engine cannot start or the attempt failed at once. The outcome of
  // the attempt arrives through OnConnect. When `out` is given, the handle is
  // stored there before any callback for the connection can run, so a
  // callback can always recognise the connection it belongs to.
  virtual ConnHandle Connect(platform::WStringView address, uint16_t port, uintptr_t tag, bool framed,
                             ConnHandle* out = nullptr);

  // Closes a listed connection. No OnClose follows, except when the worker was
  // already reporting the connection's end. Unknown or stale handles are
  // ignored.
  virtual void CloseConn(ConnHandle conn);

  // Ends the worker and destroys every connection without callbacks. Must not
  // be called from a callback. Harmless on a stopped engine.
  virtual void Stop();

  // Sends one message (framed: header and body) on a listed, connected
  // connection. 1 when every byte went out, -1 otherwise. A send that fails
  // or times out closes the connection: its owner hears of it through
  // OnClose, as of any broken connection.
  int Send(ConnHandle conn, const void* body, int length, uint8_t flags);

  // Replaces the tag of a listed connection; returns the previous tag, 0 when
  // the connection is not listed.
  uintptr_t SetConnTag(ConnHandle conn, uintptr_t tag) requires(B == EngineBuild::kQuote);

  // The lock that guards the connection list and every record. Callers may
  // take it to make several engine calls one step; it is re-entrant.
  Lock& EngineLock() { return lock_; }

  void SetSendTimeout(int milliseconds) { sendTimeoutMs_.store(milliseconds); }
  bool IsRunning() const { return running_.load(); }

 protected:
  // Send without lookup; the caller holds the engine lock.
  int SendFrame(ConnRecord& rec, const void* body, int length, uint8_t flags);
  // The listed record of a handle, or null; the caller holds the engine lock.
  ConnRecord* FindListed(ConnHandle conn);
  // The listed records in the order they were opened; the caller holds the
  // engine lock.
  const std::vector<std::unique_ptr<ConnRecord>>& Records() const { return records_; }

 private:
  void WorkerLoop();
  void Rebuild(platform::net::Poller& poller, std::vector<ConnRecord*>& polled);
  void HandleEvents(ConnRecord& rec, short revents);
  void CloseRecord(ConnRecord& rec);
  void StopWorker();

  void NotifyConnect(std::unique_lock<Lock>& held, ConnRecord& rec, bool ok);
  void NotifyClose(std::unique_lock<Lock>& held, ConnRecord& rec);
  void NotifyReceive(std::unique_lock<Lock>& held, ConnRecord& rec, const uint8_t* data, int length);

  Lock lock_;
  std::vector<std::unique_ptr<ConnRecord>> records_;
  std::unique_ptr<platform::Event> stopEvent_;
  std::unique_ptr<platform::Semaphore> wake_;
  platform::Thread worker_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stopFlag_{false};
  std::atomic<int> sendTimeoutMs_{kDefaultSendTimeoutMs};
  // One frame being sent, kept between sends so that sending allocates only
  // when a larger message than ever before goes out. Guarded by the lock.
  std::vector<uint8_t> sendBuffer_;
};

using CSocketEngine = BasicSocketEngine<EngineBuild::kQuote>;
using CTradeSocketEngine = BasicSocketEngine<EngineBuild::kTrading>;

extern template class BasicSocketEngine<EngineBuild::kQuote>;
extern template class BasicSocketEngine<EngineBuild::kTrading>;

}  // namespace session
