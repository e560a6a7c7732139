#include "charts/ChartDialog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/CodePage.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "session/DialogMessages.h"
#include "session/TextHelpers.h"

namespace charts {

using namespace platform::ui;
using platform::WString;

namespace {

// Worker events handed to the user-interface thread.
constexpr std::uint32_t WM_HISTORY_ERROR = WM_USER + 1410;
constexpr std::uint32_t WM_CHART_FATAL = WM_USER + 1411;
constexpr std::uint32_t WM_CHART_RECONNECT = WM_USER + 1412;

// Caption of the history error box: the application's title.
constexpr const char16_t* kAppTitle = u"Tarvo无线";

}  // namespace

CChartDialog::CChartDialog(int templateId, session::CQuoteClient& shared, session::ConnHandle realtime,
                           const session::CodeRecord& code, const session::MarketTimeRecord& times,
                           session::MainSession session, int32_t sessionId, Window* parent,
                           session::ReconnectPauses pauses)
    : CMyDataDialog(templateId, parent),
      shared_(shared),
      code_(code),
      times_(times),
      session_(std::move(session)),
      sessionId_(sessionId),
      realtime_(realtime),
      pacer_([this] { platform::ui::PostMessage(target_.load(), WM_CHART_RECONNECT, 0, 0); }, pauses) {
  OnMessage(session::WM_SUBSCRIBE, &CChartDialog::OnSubscribeMessage);
  OnMessage(WM_HISTORY_ERROR, &CChartDialog::OnHistoryError);
  OnMessage(WM_CHART_FATAL, &CChartDialog::OnFatalText);
  OnMessage(WM_CHART_RECONNECT, &CChartDialog::OnReconnect);
}

CChartDialog::~CChartDialog() {
  StopWorkers();
}

void CChartDialog::StopWorkers() {
  ended_.store(true);
  pacer_.Cancel();
  own_.Stop();
}

int CChartDialog::DoModal() {
  const int result = CMyDataDialog::DoModal();
  // From here on the dialog opens no connection; a close of the real-time
  // connection only marks it lost, for the caller to reconnect.
  StopWorkers();
  std::lock_guard guard(chartLock_);
  FreeChart();
  return result;
}

void CChartDialog::StartConnections() {
  target_.store(Handle());
  // Keys come here, not to the list behind.
  SetFocusWindow(Handle());
  BeginWaitCursor();
  ConnectHistory();
  EndWaitCursor();
  // The lent connection closed before the dialog took it, or closed before
  // the window existed (the pacer's announcement then had nowhere to go and
  // would block every later retry): open it again from here.
  const bool announcedToNoWindow = pacer_.Cancel();
  if (lost_.exchange(false) || announcedToNoWindow) pacer_.RetryLater();
}

void CChartDialog::PostToSelf(std::uint32_t message, WParam w) {
  platform::ui::PostMessage(target_.load(), message, w, 0);
}

void CChartDialog::Invalidate() {
  platform::ui::InvalidateWindow(target_.load());
}

bool CChartDialog::NamesInstrument(uint16_t market, std::string_view quoteCode) const {
  return market == code_.Market() && quoteCode == code_.QuoteCode();
}

// ---------------------------------------------------------------------------
// History connection

void CChartDialog::ConnectHistory() {
  if (ended_.load()) return;
  // A connection that cannot even be opened reports nothing later: no
  // history will come, and the panel must still follow the pushes.
  if (!own_.ConnectFor(session_.serverAddress, session_.serverPort, &sink_, true, &history_))
    PostToSelf(session::WM_SUBSCRIBE, kSubscribeInstrument);
}

void CChartDialog::OnHistoryConnectResult(session::ConnHandle conn, bool ok) {
  if (conn != history_) return;
  // Without history the panel still follows the pushes.
  if (!ok || !RequestHistory(conn)) PostToSelf(session::WM_SUBSCRIBE, kSubscribeInstrument);
}

void CChartDialog::OnHistoryDisconnected(session::ConnHandle conn) {
  // The server closed before its reply: no bars, yet the panel still
  // follows the pushes (a reply closes the connection from this side, which
  // reports nothing).
  if (conn == history_) PostToSelf(session::WM_SUBSCRIBE, kSubscribeInstrument);
}

void CChartDialog::OnHistoryData(session::ConnHandle conn, uint16_t kind, int length, const uint8_t* payload) {
  if (kind != session::KIND_HISTORY || conn != history_ || length < 0) return;
  own_.CloseConn(conn);
  const std::string_view bytes(reinterpret_cast<const char*>(payload), static_cast<size_t>(length));
  const std::optional<session::HistoryReply> reply = session::ParseHistoryReply(bytes);
  if (reply && reply->errorCode != 0) {
    // The error comes as the head alone; the box belongs to the
    // user-interface thread.
    PostToSelf(WM_HISTORY_ERROR, reply->errorCode);
  } else if (!ApplyHistory(bytes)) {
    return;
  }
  PostToSelf(session::WM_SUBSCRIBE, kSubscribeInstrument);
  Invalidate();
}

LResult CChartDialog::OnHistoryError(WParam w, LParam) {
  char text[64];
  std::snprintf(text, sizeof text, "请求历史数据出现错误,错误码:%d", static_cast<int>(w));
  MessageBox(this, platform::Utf8ToWide(text), kAppTitle, MB_OK);
  return 0;
}

// ---------------------------------------------------------------------------
// Real-time connection

LResult CChartDialog::OnSubscribeMessage(WParam w, LParam) {
  OnSubscribe(w);
  return 0;
}

void CChartDialog::OnSubscribe(WParam) {
  shared_.SendSubscribe(realtime_, 1, &code_);
}

void CChartDialog::ConnectRealtime() {
  if (ended_.load()) return;
  pacer_.AttemptStarted();
  // The handle is written under the engine lock, which the worker holds
  // while it reads it.
  if (!shared_.ConnectFor(session_.serverAddress, session_.serverPort, this, true, &realtime_)) pacer_.RetryLater();
}

LResult CChartDialog::OnReconnect(WParam, LParam) {
  if (ended_.load() || !pacer_.Claim()) return 0;
  // The closed connection is replaced; until it is, it counts as lost.
  lost_.store(true);
  ConnectRealtime();
  return 0;
}

void CChartDialog::OnConnectResult(session::ConnHandle conn, bool ok) {
  if (conn != realtime_) return;
  if (!ok) {
    if (!ended_.load()) pacer_.RetryLater();
    return;
  }
  shared_.SendLogin(conn, session_.extraText, session_.userName, session_.password, sessionId_.load(),
                    session_.clientValue);
}

void CChartDialog::OnLoginReply(session::ConnHandle conn, uint8_t result, int32_t sessionId, uint16_t,
                                const uint16_t*) {
  if (conn != realtime_) return;
  if (result != 0) {
    // Refused: closed, and no retry.
    pacer_.Cancel();
    shared_.Disconnect(conn);
    lost_.store(true);
    return;
  }
  pacer_.SignedIn();
  lost_.store(false);
  sessionId_.store(sessionId);
  if (session_.storeSessionId) session_.storeSessionId(sessionId);
  shared_.SendSubscribe(conn, 1, &code_);
  shared_.SetKeepAlive(conn, true);
  for (int i = 1; i < SubscriptionsAfterSignIn(); ++i) shared_.SendSubscribe(conn, 1, &code_);
}

void CChartDialog::OnDisconnected(session::ConnHandle conn) {
  if (conn != realtime_) return;
  lost_.store(true);
  // After the loop the caller reconnects; during it, the pacer does, about
  // a second apart when the server closes at once.
  if (!ended_.load()) pacer_.RetryLater();
}

void CChartDialog::OnData(session::ConnHandle conn, uint16_t kind, int length, const uint8_t* payload) {
  if (conn != realtime_ || length < 0) return;
  const std::string_view bytes(reinterpret_cast<const char*>(payload), static_cast<size_t>(length));
  // Pushes and snapshots of the main dialog's list may still be on their
  // way: only those naming the dialog's instrument count.
  if (kind == session::KIND_QUOTE && bytes.size() >= 2 + session::QuoteRecord::kSize) {
    std::vector<session::QuoteRecord> records = session::ParseQuoteSnapshot(bytes);
    if (records.empty() || !NamesInstrument(records[0].Market(), records[0].QuoteCode())) return;
    std::lock_guard guard(chartLock_);
    ApplySnapshot(records[0].Body());
  } else if (kind == session::KIND_TICK && bytes.size() > 16 && payload[0] == 1) {
    std::vector<session::TickHead> heads = session::ParseTick(bytes);
    if (heads.size() != 1 || !NamesInstrument(heads[0].market, heads[0].quoteCode)) return;
    std::lock_guard guard(chartLock_);
    ApplyPush(heads[0]);
  } else {
    return;
  }
  Invalidate();
}

void CChartDialog::OnFatalMessage(session::ConnHandle, const WString& text) {
  QueueFatal(text);
}

void CChartDialog::QueueFatal(const WString& text) {
  // Neither client is called here: each worker holds its own engine's
  // locks, and calling the other one could close the circle.
  {
    std::lock_guard guard(fatalLock_);
    fatalTexts_.push_back(text);
  }
  PostToSelf(WM_CHART_FATAL, 0);
}

LResult CChartDialog::OnFatalText(WParam, LParam) {
  if (showingFatal_) return 0;
  showingFatal_ = true;
  // Nothing more arrives while the box is up.
  pacer_.Cancel();
  own_.Stop();
  shared_.Disconnect(realtime_);
  WString text;
  {
    std::lock_guard guard(fatalLock_);
    for (const WString& t : fatalTexts_) {
      if (text.find(t) != WString::npos) continue;
      if (!text.empty()) text += u"\n";
      text += t;
    }
    fatalTexts_.clear();
  }
  MessageBox(this, text, u"警告", MB_OK);
  EndProcess();
  return 0;
}

void CChartDialog::EndProcess() {
  // No question, no file, no destructor while the shared worker lives.
  std::fflush(nullptr);
  std::_Exit(0);
}

// ---------------------------------------------------------------------------
// User actions

void CChartDialog::OnLButtonDown(platform::Point p) {
  CMyDataDialog::OnLButtonDown(p);
  int zone;
  {
    std::lock_guard guard(chartLock_);
    zone = HitTestChart(p);
  }
  if (zone == kTapAsk)
    Trade("B");
  else if (zone == kTapBid)
    Trade("C");
  else
    Invalidate();
}

void CChartDialog::Trade(const char* side) {
  // The market number unsigned, as the main dialog prints it.
  tradeCommand_ = u"Entrust|" + platform::Utf8ToWide(std::to_string(code_.Market())) + u"|" +
                  session::GbkToWide(code_.TradeCode()) + u"|" + platform::Utf8ToWide(side) + u"|0";
  CloseDialog(false);
}

}  // namespace charts
