#include "session/QuoteClient.h"

#include <string>
#include <utility>
#include <vector>

#include "session/QuoteMessages.h"

namespace session {

CQuoteClient::CQuoteClient(std::chrono::milliseconds keepAlivePeriod) : KeepAliveEngine(keepAlivePeriod) {}

CQuoteClient::~CQuoteClient() {
  Stop();
}

ConnHandle CQuoteClient::ConnectFor(platform::WStringView address, uint16_t port, DataCallbacks* owner, bool framed,
                                    ConnHandle* out) {
  // The engine lock spans the attempt and the owner entry: the worker reports
  // events under that lock, so the connect of this connection cannot be
  // reported before its owner is known.
  std::lock_guard<Lock> engine(EngineLock());
  const ConnHandle conn = Connect(address, port, reinterpret_cast<uintptr_t>(owner), framed, out);
  if (!conn) return {};
  std::lock_guard<platform::RecursiveLock> owners(ownerLock_);
  // Entries of connections the engine has destroyed can never be used again:
  // drop them, so that endless reconnects do not grow the map.
  std::erase_if(owners_, [this](const auto& entry) { return FindListed(entry.first) == nullptr; });
  owners_[conn] = owner;
  return conn;
}

void CQuoteClient::Disconnect(ConnHandle conn) {
  {
    std::lock_guard<platform::RecursiveLock> owners(ownerLock_);
    owners_.erase(conn);
  }
  CloseConn(conn);
}

DataCallbacks* CQuoteClient::SetConnOwner(ConnHandle conn, DataCallbacks* owner) {
  SetConnTag(conn, reinterpret_cast<uintptr_t>(owner));
  std::lock_guard<platform::RecursiveLock> owners(ownerLock_);
  auto it = owners_.find(conn);
  if (it == owners_.end()) return nullptr;
  return std::exchange(it->second, owner);
}

int CQuoteClient::SendLogin(ConnHandle conn, platform::WStringView extraText, platform::WStringView userName,
                            platform::WStringView password, int32_t sessionId, int32_t clientValue) {
  LoginRequest request;
  request.extraText = platform::WString(extraText);
  request.userName = platform::WString(userName);
  request.password = platform::WString(password);
  request.sessionId = sessionId;
  request.clientValue = clientValue;
  const std::string body = BuildLoginRequest(request);
  return Send(conn, body.data(), static_cast<int>(body.size()), 0);
}

int CQuoteClient::SendSubscribe(ConnHandle conn, uint16_t count, const CodeRecord* codes) {
  std::vector<SubscribeItem> items;
  if (codes) {
    items.reserve(count);
    for (uint16_t i = 0; i < count; ++i) items.push_back({codes[i].Market(), std::string(codes[i].QuoteCode())});
  }
  const std::string body = BuildSubscribeRequest(items);
  return Send(conn, body.data(), static_cast<int>(body.size()), 0);
}

int CQuoteClient::SendHistoryRequest(ConnHandle conn, uint8_t periodKind, uint16_t market, std::string_view quoteCode,
                                     std::string_view text, int32_t sessionId) {
  HistoryRequest request;
  request.periodKind = periodKind;
  request.market = market;
  request.quoteCode = std::string(quoteCode);
  request.sessionId = sessionId;
  request.text = std::string(text);
  const std::string body = BuildHistoryRequest(request);
  return Send(conn, body.data(), static_cast<int>(body.size()), kHistoryFrameFlags);
}

int CQuoteClient::RequestMinuteData(ConnHandle conn, const CodeRecord& code, int32_t sessionId, uint32_t dayStart) {
  return SendHistoryRequest(conn, kPeriodMinuteLine, code.Market(), code.QuoteCode(), MinuteDataRequestText(dayStart),
                            sessionId);
}

int CQuoteClient::RequestHistory(ConnHandle conn, const CodeRecord& code, int32_t sessionId, uint8_t periodKind,
                                 int multiplier, uint32_t upper, uint32_t lower) {
  return SendHistoryRequest(conn, periodKind, code.Market(), code.QuoteCode(),
                            KLineRequestText(lower, upper, multiplier), sessionId);
}

DataCallbacks* CQuoteClient::OwnerOf(ConnHandle conn) {
  auto it = owners_.find(conn);
  return it == owners_.end() ? nullptr : it->second;
}

// The three handlers run on the worker thread under the engine lock. The
// owner map decides who hears of an event (not the engine's tag), and the
// owner lock stays held during the call, so that Disconnect and SetConnOwner
// on another thread wait until it has returned. A dialog's exception must not
// unwind through the worker.

void CQuoteClient::OnConnect(bool ok, uintptr_t, ConnHandle conn) {
  std::lock_guard<platform::RecursiveLock> owners(ownerLock_);
  if (DataCallbacks* owner = OwnerOf(conn)) {
    try {
      owner->OnConnectResult(conn, ok);
    } catch (...) {
    }
  }
}

void CQuoteClient::OnClose(uintptr_t, ConnHandle conn) {
  std::lock_guard<platform::RecursiveLock> owners(ownerLock_);
  if (DataCallbacks* owner = OwnerOf(conn)) {
    try {
      owner->OnDisconnected(conn);
    } catch (...) {
    }
  }
}

void CQuoteClient::OnReceive(const uint8_t* data, int length, uintptr_t, ConnHandle conn) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  const std::optional<Body> body = SplitBody(bytes);
  if (!body) return;  // shorter than 4 bytes
  std::lock_guard<platform::RecursiveLock> owners(ownerLock_);
  DataCallbacks* owner = OwnerOf(conn);
  if (!owner) return;
  try {
    switch (body->kind) {
      case KIND_LOGIN: {
        const std::optional<LoginReply> reply = ParseLoginReply(bytes);
        if (!reply) return;  // shorter than a sign-in reply
        // An empty list still comes as a valid pointer.
        static const uint16_t kNoIds[1] = {};
        const uint16_t* ids = reply->marketIds.empty() ? kNoIds : reply->marketIds.data();
        owner->OnLoginReply(conn, reply->result, reply->sessionId, static_cast<uint16_t>(reply->marketIds.size()), ids);
        return;
      }
      case KIND_FATAL:
        owner->OnFatalMessage(conn, ParseFatalText(body->payload));
        return;
      default:
        owner->OnData(conn, body->kind, static_cast<int>(body->payload.size()),
                      reinterpret_cast<const uint8_t*>(body->payload.data()));
        return;
    }
  } catch (...) {
  }
}

}  // namespace session
