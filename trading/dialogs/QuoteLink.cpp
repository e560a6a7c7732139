#include "trading/dialogs/QuoteLink.h"

#include <string>

#include "platform/ui/Ui.h"
#include "session/QuoteMessages.h"

namespace trading {

namespace ui = platform::ui;

CQuoteLink::CQuoteLink(std::chrono::milliseconds keepAlivePeriod) : KeepAliveEngine(keepAlivePeriod) {}

CQuoteLink::~CQuoteLink() {
  CQuoteLink::Stop();
}

bool CQuoteLink::Start() {
  stopping_.store(false);
  return KeepAliveEngine::Start();
}

void CQuoteLink::Stop() {
  // Read by a worker that waits for its body to be taken: it gives up
  // within one slice, so the joins below end although the thread that
  // would take the body is this one.
  stopping_.store(true);
  KeepAliveEngine::Stop();
}

int CQuoteLink::SendQuoteLogin(platform::WStringView extraText, platform::WStringView userName,
                               platform::WStringView password, int32_t sessionId, int32_t clientValue,
                               session::ConnHandle conn) {
  session::LoginRequest request;
  request.extraText = platform::WString(extraText);
  request.userName = platform::WString(userName);
  request.password = platform::WString(password);
  request.sessionId = sessionId;
  request.clientValue = clientValue;
  const std::string body = session::BuildLoginRequest(request);
  return Send(conn, body.data(), static_cast<int>(body.size()), 0);
}

int CQuoteLink::SendSubscribe(session::ConnHandle conn, const session::CodeRecord& code) {
  const session::SubscribeItem item{code.Market(), std::string(code.QuoteCode().substr(0, 8))};
  const std::string body = session::BuildSubscribeRequest({&item, 1});
  return Send(conn, body.data(), static_cast<int>(body.size()), 0);
}

void CQuoteLink::OnConnect(bool ok, uintptr_t tag) {
  ui::PostMessage(static_cast<ui::WindowHandle>(tag), WM_QUOTE_CONNECTED, ok ? 1 : 0, 0);
}

void CQuoteLink::OnClose(uintptr_t tag) {
  ui::PostMessage(static_cast<ui::WindowHandle>(tag), WM_QUOTE_CLOSED, 0, 0);
}

void CQuoteLink::OnReceive(const uint8_t* data, int length, uintptr_t tag) {
  // Shorter bodies hold no message; the quote client drops them too.
  if (length < 4) return;
  const auto window = static_cast<ui::WindowHandle>(tag);
  // A call not taken within a slice is withdrawn by the platform before the
  // send returns, so the handler never sees this body once the worker has
  // moved on; the call is sent again until it is taken, the window is gone
  // or the link stops.
  while (!stopping_.load()) {
    if (ui::SendMessageChecked(window, WM_QUOTE_DATA, reinterpret_cast<ui::WParam>(data), length, nullptr,
                               kDeliverSlice)) {
      return;
    }
    if (!ui::IsWindow(window)) return;
  }
}

}  // namespace trading
