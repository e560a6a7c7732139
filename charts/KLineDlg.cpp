#include "charts/KLineDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "charts/HistoryBars.h"
#include "charts/KLineSetDlg.h"
#include "charts/SetAverageLineDlg.h"
#include "platform/base/CodePage.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "resources/ChartDialogResources.h"
#include "session/DialogMessages.h"
#include "session/QuoteMessages.h"
#include "session/TextHelpers.h"
#include "session/UsableHeight.h"

namespace charts {

using namespace platform::ui;
using platform::WString;
using platform::WStringView;

namespace {

// Worker events handed to the user-interface thread.
constexpr std::uint32_t WM_HISTORY_ERROR = WM_USER + 1410;
constexpr std::uint32_t WM_CHART_FATAL = WM_USER + 1411;
constexpr std::uint32_t WM_CHART_RECONNECT = WM_USER + 1412;

// Caption of the history error box: the application's title.
constexpr const char16_t* kAppTitle = u"Tarvo无线";

constexpr int kIndicatorCommands[] = {32818, 32837, 32839, 32842, 32846, 32848, 32849, 32850};

bool NamesInstrument(const session::CodeRecord& code, uint16_t market, std::string_view quoteCode) {
  return market == code.Market() && quoteCode == code.QuoteCode();
}

}  // namespace

CKLineDlg::CKLineDlg(session::CQuoteClient& shared, session::ConnHandle realtime, const session::CodeRecord& code,
                     const session::MarketTimeRecord& times, session::MainSession session, int32_t sessionId,
                     Window* parent, session::ReconnectPauses pauses)
    : CMyDataDialog((resources::RegisterChartDialogResources(), resources::kKLineDialogTemplate), parent),
      shared_(shared),
      code_(code),
      times_(times),
      session_(std::move(session)),
      sessionId_(sessionId),
      realtime_(realtime),
      pacer_([this] { platform::ui::PostMessage(target_.load(), WM_CHART_RECONNECT, 0, 0); }, pauses) {
  chart_.SetCodeRecord(code_);
  chart_.SetPeriod(4, 1);

  OnMessage(session::WM_SUBSCRIBE, &CKLineDlg::OnSubscribe);
  OnMessage(WM_HISTORY_ERROR, &CKLineDlg::OnHistoryError);
  OnMessage(WM_CHART_FATAL, &CKLineDlg::OnFatalText);
  OnMessage(WM_CHART_RECONNECT, &CKLineDlg::OnReconnect);

  OnCommand(0x807C, &CKLineDlg::OnTimeShare);
  OnCommand(0x8082, &CKLineDlg::OnOneMinute);
  OnCommand(0x8083, &CKLineDlg::OnFiveMinutes);
  OnCommand(0x8086, &CKLineDlg::OnDay);
  OnCommand(32807, &CKLineDlg::OnWeek);
  OnCommand(32808, &CKLineDlg::OnMonth);
  OnCommand(32809, &CKLineDlg::OnYear);
  OnCommandRange(kFirstCustomCommand, kLastCustomCommand, &CKLineDlg::OnCustomPeriod);
  OnCommand(0x8084, &CKLineDlg::OnToggleAverageLines);
  // One by one: 32832 and 32844 lie between them.
  for (int id : kIndicatorCommands) OnCommandRange(id, id, &CKLineDlg::OnIndicator);
  OnCommand(0x807D, &CKLineDlg::OnTrade);
  OnCommand(0x807A, &CKLineDlg::OnClose);
  OnCommand(32811, &CKLineDlg::OnClose);
  OnCommand(32832, &CKLineDlg::OnDefineKLine);
  OnCommand(32844, &CKLineDlg::OnAverageSettings);
}

CKLineDlg::~CKLineDlg() {
  // Also when DoModal was never run: no worker may call into a dead dialog.
  ended_.store(true);
  pacer_.Cancel();
  own_.Stop();
}

WString CKLineDlg::DataPath(WStringView name) const {
  return session_.appDir + u"\\" + WString(name);
}

int CKLineDlg::DoModal() {
  const int result = CMyDataDialog::DoModal();
  // From here on the dialog opens no connection; a close of the real-time
  // connection only marks it lost, for the caller to reconnect.
  ended_.store(true);
  pacer_.Cancel();
  own_.Stop();
  std::lock_guard guard(chartLock_);
  chart_.FreeBuffers();
  return result;
}

bool CKLineDlg::OnInitDialog() {
  CMyDataDialog::OnInitDialog();
  ShowMaximized();
  MenuBar::CreateFor(*this, resources::kKLineMenuBar);
  {
    std::lock_guard guard(chartLock_);
    chart_.CreateBuffers();
    chart_.LoadAverageSettings(DataPath(u"AverageSet.dat"));
    // The size sent while the window was made maximised counted no menu bar.
    chart_.SetSize(ClientRect().Width(), session::GetUsableHeight(*this));
  }
  target_.store(Handle());
  // Keys come here, not to the list behind.
  SetFocusWindow(Handle());
  BeginWaitCursor();
  ConnectHistory();
  EndWaitCursor();
  LoadCustomPeriods();
  BuildPeriodMenu();
  // The lent connection closed before the dialog took it: open it again.
  if (lost_.exchange(false)) pacer_.RetryLater();
  return true;
}

void CKLineDlg::LoadCustomPeriods() {
  customPeriods_ = LoadSelfKLineFile(DataPath(u"SelfKLine.dat"));
}

void CKLineDlg::BuildPeriodMenu() {
  MenuBar* bar = MenuBar::Of(Handle());
  Menu* menu = bar ? bar->GetMenu(0) : nullptr;
  Menu* periods = menu ? menu->FindSubMenuByText(u"K线周期") : nullptr;
  if (periods == nullptr) return;
  for (size_t i = 0; i < customPeriods_.size(); ++i) {
    // Past the range of custom commands an entry gets no id: it must not
    // take another command's (31000 + 1807 is "周线").
    const int id = i <= static_cast<size_t>(kLastCustomCommand - kFirstCustomCommand)
                       ? kFirstCustomCommand + static_cast<int>(i)
                       : 0;
    periods->Append(MF_STRING, id, platform::MultiByteToWide(platform::kCpAnsi, customPeriods_[i].Name()));
  }
}

// ---------------------------------------------------------------------------
// History connection

void CKLineDlg::ConnectHistory() {
  if (ended_.load()) return;
  own_.ConnectFor(session_.serverAddress, session_.serverPort, &sink_, true, &history_);
}

void CKLineDlg::OnHistoryConnectResult(session::ConnHandle conn, bool ok) {
  if (!ok || conn != history_) {
    // No bars will come: the panel still follows the pushes.
    if (conn == history_) platform::ui::PostMessage(target_.load(), session::WM_SUBSCRIBE, 2, 0);
    return;
  }
  const int multiplier = multiplier_.load();
  const uint32_t from = static_cast<uint32_t>(kHistoryStart);
  const uint32_t to = static_cast<uint32_t>(kHistoryStart + std::min(140 * multiplier, 200));
  if (own_.RequestHistory(conn, code_, sessionId_.load(), periodKind_.load(), multiplier, to, from) != 1)
    platform::ui::PostMessage(target_.load(), session::WM_SUBSCRIBE, 2, 0);
}

void CKLineDlg::OnHistoryData(session::ConnHandle conn, uint16_t kind, int length, const uint8_t* payload) {
  if (kind != session::KIND_HISTORY || conn != history_ || length < 0) return;
  own_.CloseConn(conn);
  const std::string_view bytes(reinterpret_cast<const char*>(payload), static_cast<size_t>(length));
  std::optional<HistoryBars> reply = ReadHistoryBars(bytes);
  if (reply && reply->errorCode != 0) {
    // The error comes as the head alone; the box belongs to the
    // user-interface thread.
    platform::ui::PostMessage(target_.load(), WM_HISTORY_ERROR, reply->errorCode, 0);
  } else if (reply && reply->periodKind == periodKind_.load()) {
    std::vector<KLineBar>& bars = reply->bars;
    // Folding counts in 16 bits: the newest bars are the ones to keep.
    constexpr size_t kMostBars = 65535;
    const size_t skip = bars.size() > kMostBars ? bars.size() - kMostBars : 0;
    std::lock_guard guard(chartLock_);
    const uint16_t n = chart_.MergeBars(bars.data() + skip, static_cast<uint16_t>(bars.size() - skip));
    chart_.AppendBars(bars.data() + skip, n);
  } else {
    return;  // another period's reply
  }
  platform::ui::PostMessage(target_.load(), session::WM_SUBSCRIBE, 2, 0);
  Invalidate();
}

void CKLineDlg::SetPeriod(uint8_t kind, int multiplier) {
  if (multiplier < 1 || (kind == periodKind_.load() && multiplier == multiplier_.load())) return;
  // The superseded connection is closed first (a callback in progress
  // finishes before), so no old reply reaches the emptied store and the
  // engine never runs out of connections.
  own_.Disconnect(history_);
  multiplier_.store(multiplier);
  periodKind_.store(kind);
  {
    std::lock_guard guard(chartLock_);
    chart_.SetPeriod(kind, multiplier);
    chart_.ResetBars();
  }
  std::this_thread::yield();
  ConnectHistory();
  Invalidate();
}

void CKLineDlg::OnCustomPeriod(int id) {
  const size_t index = static_cast<size_t>(id - kFirstCustomCommand);
  if (index >= customPeriods_.size() || !customPeriods_[index].IsUsable()) return;
  SetPeriod(customPeriods_[index].baseKind, customPeriods_[index].multiplier);
}

LResult CKLineDlg::OnHistoryError(WParam w, LParam) {
  char text[64];
  std::snprintf(text, sizeof text, "请求历史数据出现错误,错误码:%d", static_cast<int>(w));
  MessageBox(this, platform::Utf8ToWide(text), kAppTitle, MB_OK);
  return 0;
}

// ---------------------------------------------------------------------------
// Real-time connection

LResult CKLineDlg::OnSubscribe(WParam, LParam) {
  shared_.SendSubscribe(realtime_, 1, &code_);
  return 0;
}

void CKLineDlg::ConnectRealtime() {
  if (ended_.load()) return;
  pacer_.AttemptStarted();
  shared_.ConnectFor(session_.serverAddress, session_.serverPort, this, true, &realtime_);
  if (!realtime_) pacer_.RetryLater();
}

LResult CKLineDlg::OnReconnect(WParam, LParam) {
  if (ended_.load() || !pacer_.Claim()) return 0;
  // The closed connection is replaced; until it is, it counts as lost.
  session::ConnHandle none;
  realtime_ = none;
  lost_.store(true);
  ConnectRealtime();
  return 0;
}

void CKLineDlg::OnConnectResult(session::ConnHandle conn, bool ok) {
  if (conn != realtime_) return;
  if (!ok) {
    if (!ended_.load()) pacer_.RetryLater();
    return;
  }
  shared_.SendLogin(conn, session_.extraText, session_.userName, session_.password, sessionId_.load(),
                    session_.clientValue);
}

void CKLineDlg::OnLoginReply(session::ConnHandle conn, uint8_t result, int32_t sessionId, uint16_t, const uint16_t*) {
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
}

void CKLineDlg::OnDisconnected(session::ConnHandle conn) {
  if (conn != realtime_) return;
  lost_.store(true);
  // After the loop the caller reconnects; during it, the pacer does, about
  // a second apart when the server closes at once.
  if (!ended_.load()) pacer_.RetryLater();
}

void CKLineDlg::OnData(session::ConnHandle conn, uint16_t kind, int length, const uint8_t* payload) {
  if (conn != realtime_ || length < 0) return;
  const std::string_view bytes(reinterpret_cast<const char*>(payload), static_cast<size_t>(length));
  if (kind == session::KIND_QUOTE && bytes.size() >= 2 + session::QuoteRecord::kSize) {
    std::vector<session::QuoteRecord> records = session::ParseQuoteSnapshot(bytes);
    // A snapshot of the main dialog's list may still be on its way.
    if (records.empty() || !NamesInstrument(code_, records[0].Market(), records[0].QuoteCode())) return;
    std::lock_guard guard(chartLock_);
    chart_.SetQuote(records[0].Body());
  } else if (kind == session::KIND_TICK && bytes.size() > 16 && payload[0] == 1) {
    std::vector<session::TickHead> heads = session::ParseTick(bytes);
    if (heads.size() != 1 || !NamesInstrument(code_, heads[0].market, heads[0].quoteCode)) return;
    std::lock_guard guard(chartLock_);
    chart_.ApplyQuotePush(heads[0]);
  } else {
    return;
  }
  Invalidate();
}

void CKLineDlg::OnFatalMessage(session::ConnHandle, const WString& text) {
  QueueFatal({}, text);
}

void CKLineDlg::QueueFatal(session::ConnHandle, const WString& text) {
  // Neither client is called here: each worker holds its own engine's
  // locks, and calling the other one could close the circle.
  {
    std::lock_guard guard(fatalLock_);
    fatalTexts_.push_back(text);
  }
  platform::ui::PostMessage(target_.load(), WM_CHART_FATAL, 0, 0);
}

LResult CKLineDlg::OnFatalText(WParam, LParam) {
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

void CKLineDlg::EndProcess() {
  // No question, no file, no destructor while the shared worker lives.
  std::fflush(nullptr);
  std::_Exit(0);
}

// ---------------------------------------------------------------------------
// User actions

bool CKLineDlg::PreTranslateMessage(Message& m) {
  if (m.id == WM_KEYDOWN && m.wParam == VK_RETURN) {
    CloseDialog(true);
    return true;
  }
  return CMyDataDialog::PreTranslateMessage(m);
}

bool CKLineDlg::OnKeyDown(unsigned key) {
  switch (key) {
    case VK_RETURN:
      CloseDialog(true);
      return true;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
      std::lock_guard guard(chartLock_);
      const int count = chart_.GetVisibleCount();
      if (key == VK_LEFT) chart_.CursorLeft();
      if (key == VK_RIGHT) chart_.CursorRight();
      if (key == VK_UP && count > 8) chart_.SetVisibleCount(count / 2);
      if (key == VK_DOWN && count < 128) chart_.SetVisibleCount(count * 2);
    }
      Invalidate();
      return true;
    default:
      return CMyDataDialog::OnKeyDown(key);
  }
}

void CKLineDlg::OnLButtonDown(platform::Point p) {
  CMyDataDialog::OnLButtonDown(p);
  int zone;
  {
    std::lock_guard guard(chartLock_);
    zone = chart_.HitTest(p.x, p.y);
  }
  if (zone == CKLineChart::kHitAsk)
    Trade("B");
  else if (zone == CKLineChart::kHitBid)
    Trade("C");
  else
    Invalidate();
}

void CKLineDlg::OnTrade() {
  Trade("B");
}

void CKLineDlg::Trade(const char* side) {
  // The market number unsigned, as the main dialog prints it.
  tradeCommand_ = u"Entrust|" + platform::Utf8ToWide(std::to_string(code_.Market())) + u"|" +
                  session::GbkToWide(code_.TradeCode()) + u"|" + platform::Utf8ToWide(side) + u"|0";
  CloseDialog(false);
}

void CKLineDlg::OnDefineKLine() {
  // What is saved shows in the next K-line dialog's menu.
  CKLineSetDlg dialog(DataPath(u"SelfKLine.dat"), this);
  dialog.DoModal();
}

void CKLineDlg::OnAverageSettings() {
  CSetAverageLineDlg dialog(this);
  {
    std::lock_guard guard(chartLock_);
    std::vector<AverageLineSetting> lines;
    chart_.GetAverageSettings(lines);
    dialog.SetLines(std::move(lines));
  }
  if (dialog.DoModal() == IDOK) {
    // Shown at once, not at the next full redraw.
    std::lock_guard guard(chartLock_);
    chart_.SetAverageSettings(dialog.Lines());
    chart_.Redraw();
  }
  Invalidate();
}

void CKLineDlg::OnIndicator(int id) {
  const auto* at = std::find(std::begin(kIndicatorCommands), std::end(kIndicatorCommands), id);
  if (at == std::end(kIndicatorCommands)) return;
  {
    std::lock_guard guard(chartLock_);
    chart_.SetIndicator(static_cast<unsigned>(at - std::begin(kIndicatorCommands)));
  }
  Invalidate();
}

void CKLineDlg::OnToggleAverageLines() {
  {
    std::lock_guard guard(chartLock_);
    chart_.ToggleAverageLines();
  }
  Invalidate();
}

void CKLineDlg::CloseDialog(bool ok) {
  {
    std::lock_guard guard(chartLock_);
    chart_.SaveAverageSettings(DataPath(u"AverageSet.dat"));
  }
  EndDialog(ok ? IDOK : IDCANCEL);
}

// ---------------------------------------------------------------------------
// Size and paint

void CKLineDlg::Invalidate() {
  // From any thread: the paint happens on the user-interface thread.
  platform::ui::InvalidateWindow(target_.load());
}

void CKLineDlg::OnSize(WParam type, int cx, int cy) {
  CMyDataDialog::OnSize(type, cx, cy);
  std::lock_guard guard(chartLock_);
  chart_.SetSize(cx, session::GetUsableHeight(*this));
}

void CKLineDlg::OnPaint() {
  PaintDC dc(*this);
  if (!dc.IsValid()) return;
  std::lock_guard guard(chartLock_);
  const platform::DeviceContext* picture = chart_.GetMemDC();
  if (picture == nullptr) return;
  const platform::Rect r = chart_.GetRect();
  dc.BitBlt(0, 0, r.Width(), r.Height(), *picture, 0, 0);
  platform::Rect line;
  if (chart_.GetCursorLine(line)) {
    dc.SelectPen(platform::Pen::Solid(1, 0xFFFFFF));
    dc.MoveTo(line.left, line.top);
    dc.LineTo(line.left, line.bottom);
  }
}

}  // namespace charts
