#pragma once
// The quote-server session on top of the socket engine: which dialog owns
// each connection, the request messages, the keep-alive pass over signed-in
// connections, and the dispatch of every engine event to one of the owner's
// five data callbacks.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "platform/base/Event.h"
#include "platform/base/RecursiveLock.h"
#include "platform/base/Strings.h"
#include "platform/base/Thread.h"
#include "session/CodeRecord.h"
#include "session/DataCallbacks.h"
#include "session/KeepAlive.h"
#include "session/SocketEngine.h"

namespace session {

class CQuoteClient : public KeepAliveEngine<CSocketEngine> {
 public:
  static constexpr std::chrono::milliseconds kKeepAlivePeriod{10000};

  // `keepAlivePeriod` is the time between two keep-alive passes.
  explicit CQuoteClient(std::chrono::milliseconds keepAlivePeriod = kKeepAlivePeriod);
  // Stops the client (keep-alive thread, then the engine) when its owner did
  // not, so that no thread outlives the client.
  ~CQuoteClient() override;

  // Opens a connection owned by `owner` (the engine starts when needed). The
  // owner is on record, and `out` (when given) holds the handle, before any
  // callback for the connection can run. Empty handle: nothing was recorded.
  virtual ConnHandle ConnectFor(platform::WStringView address, uint16_t port, DataCallbacks* owner, bool framed = true,
                                ConnHandle* out = nullptr);

  // Forgets the owner and closes the connection; no callback follows, not
  // even for bytes that already arrived.
  virtual void Disconnect(ConnHandle conn);

  // Hands a connection to another owner; returns the previous owner, or null
  // (and records nothing) when the connection has no owner entry.
  DataCallbacks* SetConnOwner(ConnHandle conn, DataCallbacks* owner);

  // Requests. Each returns 1 when the whole message went out, -1 otherwise.
  int SendLogin(ConnHandle conn, platform::WStringView extraText, platform::WStringView userName,
                platform::WStringView password, int32_t sessionId, int32_t clientValue);
  // Subscribes `count` instruments, replacing the connection's subscription;
  // no instruments (count 0 or no array) empties it.
  int SendSubscribe(ConnHandle conn, uint16_t count, const CodeRecord* codes);
  int SendHistoryRequest(ConnHandle conn, uint8_t periodKind, uint16_t market, std::string_view quoteCode,
                         std::string_view text, int32_t sessionId);
  // The day's minute line from `dayStart` (server time).
  int RequestMinuteData(ConnHandle conn, const CodeRecord& code, int32_t sessionId, uint32_t dayStart);
  // Bars of `periodKind` x `multiplier` between the two bounds.
  int RequestHistory(ConnHandle conn, const CodeRecord& code, int32_t sessionId, uint8_t periodKind, int multiplier,
                     uint32_t upper, uint32_t lower);

 protected:
  void OnConnect(bool ok, uintptr_t tag, ConnHandle conn) override;
  void OnClose(uintptr_t tag, ConnHandle conn) override;
  void OnReceive(const uint8_t* data, int length, uintptr_t tag, ConnHandle conn) override;

 private:
  DataCallbacks* OwnerOf(ConnHandle conn);
  // Owner of each connection. Guarded by ownerLock_, which is taken after
  // the engine lock, never before it.
  platform::RecursiveLock ownerLock_;
  std::map<ConnHandle, DataCallbacks*> owners_;
};

}  // namespace session
