#pragma once
// The order-entry screen's own connection to the quote server: the trading
// client's build of the socket engine with the keep-alive pass, whose
// callbacks become messages to the window named by the connection's tag.
// Received bodies are sent (the worker waits for the handler, so the body
// stays valid while it is read); connect and close results are posted.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/base/Strings.h"
#include "platform/ui/UiTypes.h"
#include "session/CodeRecord.h"
#include "session/KeepAlive.h"
#include "session/SocketEngine.h"

namespace trading {

// Messages of the quote link to the order-entry dialog.
inline constexpr std::uint32_t WM_QUOTE_DATA = platform::ui::WM_USER + 1001;       // body pointer, length
inline constexpr std::uint32_t WM_QUOTE_SUBSCRIBE = platform::ui::WM_USER + 1002;  // 2 reconnect, else subscribe
inline constexpr std::uint32_t WM_QUOTE_REFRESH = platform::ui::WM_USER + 1003;    // 0 snapshot, 1 pushed
inline constexpr std::uint32_t WM_QUOTE_CONNECTED = platform::ui::WM_USER + 1004;  // 1 connected, 0 failed
inline constexpr std::uint32_t WM_QUOTE_CLOSED = platform::ui::WM_USER + 1005;

class CQuoteLink : public session::KeepAliveEngine<session::CTradeSocketEngine> {
 public:
  static constexpr std::chrono::milliseconds kKeepAlivePeriod{15000};
  // How long the worker waits at a time for its body to be taken before it
  // looks whether the link is stopping.
  static constexpr std::chrono::milliseconds kDeliverSlice{100};

  explicit CQuoteLink(std::chrono::milliseconds keepAlivePeriod = kKeepAlivePeriod);
  ~CQuoteLink() override;

  bool Start() override;
  // Ends the keep-alive thread and the worker, joining both. Safe on the
  // thread that handles the link's messages while the worker is delivering:
  // a body not yet taken is withdrawn and never read afterwards.
  void Stop() override;

  // The 77-byte sign-in request on `conn`; 1 when it went out, -1 otherwise.
  int SendQuoteLogin(platform::WStringView extraText, platform::WStringView userName, platform::WStringView password,
                     int32_t sessionId, int32_t clientValue, session::ConnHandle conn);
  // Subscribes the one instrument `code` on `conn`.
  int SendSubscribe(session::ConnHandle conn, const session::CodeRecord& code);

 protected:
  void OnConnect(bool ok, uintptr_t tag) override;
  void OnClose(uintptr_t tag) override;
  void OnReceive(const uint8_t* data, int length, uintptr_t tag) override;

 private:
  std::atomic<bool> stopping_{false};
};

}  // namespace trading
