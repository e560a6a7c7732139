/*
 * Runs the full-screen K-line dialog. The constructor binds the menu commands to the period,
 * indicator, average-line, trade and close handlers. OnInitDialog prepares and sizes the chart,
 * starts the connections and adds the custom periods to the period menu. A period change closes
 * the history connection, empties the chart's bars and reconnects; RequestHistory asks for the
 * current period and ApplyHistory merges a matching reply. Handlers here take chartLock_ around
 * chart_, since replies arrive on a worker thread while keys and paints run on the user-interface
 * thread.
 */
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

// An entry's position in this array is the indicator type it selects: 32818 gives type 0 and 32850
// gives type 7, so reordering the array changes what each menu entry shows.
constexpr int kIndicatorCommands[] = {32818, 32837, 32839, 32842, 32846, 32848, 32849, 32850};

}  // namespace

// The comma expression registers the chart dialog resources before the template id reaches the
// base constructor.
CKLineDlg::CKLineDlg(session::CQuoteClient& shared, session::ConnHandle realtime, const session::CodeRecord& code,
                     const session::MarketTimeRecord& times, session::MainSession session, int32_t sessionId,
                     Window* parent, session::ReconnectPauses pauses)
    : CChartDialog((resources::RegisterChartDialogResources(), resources::kKLineDialogTemplate), shared, realtime, code,
                   times, std::move(session), sessionId, parent, pauses) {
  chart_.SetCodeRecord(code_);
  // Kind 4 with multiplier 1 matches the defaults of periodKind_ and multiplier_, so SetPeriod's
  // same-period check agrees with what the chart holds.
  chart_.SetPeriod(4, 1);

  OnCommand(0x807C, &CKLineDlg::OnTimeShare);
  OnCommand(0x8082, &CKLineDlg::OnOneMinute);
  OnCommand(0x8083, &CKLineDlg::OnFiveMinutes);
  OnCommand(0x8086, &CKLineDlg::OnDay);
  OnCommand(32807, &CKLineDlg::OnWeek);
  OnCommand(32808, &CKLineDlg::OnMonth);
  OnCommand(32809, &CKLineDlg::OnYear);
  // Every id from 31000 to 31100 goes to OnCustomPeriod, which turns it back into an index into
  // customPeriods_.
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
  // Before the chart goes: no worker may call into it.
  StopWorkers();
}

WString CKLineDlg::DataPath(WStringView name) const {
  // Data files sit in the application directory: appDir, a backslash, then the name.
  return session_.appDir + u"\\" + WString(name);
}

bool CKLineDlg::OnInitDialog() {
  CMyDataDialog::OnInitDialog();
  ShowMaximized();
  MenuBar::CreateFor(*this, resources::kKLineMenuBar);
  {
    std::lock_guard guard(chartLock_);
    // SetSize is the call that draws, so the buffers have to exist before it runs.
    chart_.CreateBuffers();
    chart_.LoadAverageSettings(DataPath(u"AverageSet.dat"));
    // The size sent while the window was made maximised counted no menu bar.
    chart_.SetSize(ClientRect().Width(), session::GetUsableHeight(*this));
  }
  // The chart is fully set up before the connections start, so a reply handled on the worker
  // thread finds buffers and a size.
  StartConnections();
  // customPeriods_ has to be loaded before BuildPeriodMenu reads it.
  LoadCustomPeriods();
  BuildPeriodMenu();
  return true;
}

void CKLineDlg::LoadCustomPeriods() {
  customPeriods_ = LoadSelfKLineFile(DataPath(u"SelfKLine.dat"));
}

// Adds nothing without a menu bar, a first menu or a submenu titled "K线周期"; names are converted
// from the ANSI code page.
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

bool CKLineDlg::RequestHistory(session::ConnHandle conn) {
  // Bars run from kHistoryStart to kHistoryStart plus 140 per multiplier, capped at 200.
  // Multiplier 1 gives -1001 to -861, and multiplier 2 gives -1001 to -801. Both ends go out as
  // their uint32_t bit patterns, with `to` before `from`, and the request counts as sent only when
  // the call returns 1.
  const int multiplier = multiplier_.load();
  const uint32_t from = static_cast<uint32_t>(kHistoryStart);
  const uint32_t to = static_cast<uint32_t>(kHistoryStart + std::min(140 * multiplier, 200));
  return own_.RequestHistory(conn, code_, sessionId_.load(), periodKind_.load(), multiplier, to, from) == 1;
}

bool CKLineDlg::ApplyHistory(std::string_view payload) {
  std::optional<HistoryBars> reply = ReadHistoryBars(payload);
  // Only the period kind is compared against the current one.
  if (!reply || reply->periodKind != periodKind_.load()) return false;  // another period's reply
  std::vector<KLineBar>& bars = reply->bars;
  // Folding counts in 16 bits: the newest bars are the ones to keep.
  constexpr size_t kMostBars = 65535;
  // For example, 70,000 bars skip the oldest 4,465, leaving 65,535, which still fits the uint16_t
  // count.
  const size_t skip = bars.size() > kMostBars ? bars.size() - kMostBars : 0;
  std::lock_guard guard(chartLock_);
  // Decoding happens before the lock is taken. MergeBars returns the count that AppendBars then
  // reads from the same start.
  const uint16_t n = chart_.MergeBars(bars.data() + skip, static_cast<uint16_t>(bars.size() - skip));
  chart_.AppendBars(bars.data() + skip, n);
  return true;
}

void CKLineDlg::SetPeriod(uint8_t kind, int multiplier) {
  // A multiplier below 1, or choosing the period already shown, does nothing, so picking the
  // current menu entry does not reload the bars.
  if (multiplier < 1 || (kind == periodKind_.load() && multiplier == multiplier_.load())) return;
  // The superseded connection is closed first (a callback in progress
  // finishes before), so no old reply reaches the emptied store and the
  // engine never runs out of connections.
  own_.Disconnect(HistoryConnection());
  // The atomics change before ConnectHistory, so the new connection's request and the kind check
  // in ApplyHistory both see the new period.
  multiplier_.store(multiplier);
  periodKind_.store(kind);
  {
    std::lock_guard guard(chartLock_);
    chart_.SetPeriod(kind, multiplier);
    // The store is emptied so bars of the old period never mix with the new ones.
    chart_.ResetBars();
  }
  std::this_thread::yield();
  ConnectHistory();
  Invalidate();
}

void CKLineDlg::OnCustomPeriod(int id) {
  const size_t index = static_cast<size_t>(id - kFirstCustomCommand);
  // Ids past the list, and entries that IsUsable rejects, are ignored; for example, 31002 picks
  // customPeriods_[2].
  if (index >= customPeriods_.size() || !customPeriods_[index].IsUsable()) return;
  SetPeriod(customPeriods_[index].baseKind, customPeriods_[index].multiplier);
}

// ---------------------------------------------------------------------------
// User actions

bool CKLineDlg::PreTranslateMessage(Message& m) {
  // Enter closes with IDOK before any control sees it, which is the same result OnKeyDown gives.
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
      // The count is read before any change so both zoom checks use the old value.
      const int count = chart_.GetVisibleCount();
      if (key == VK_LEFT) chart_.CursorLeft();
      if (key == VK_RIGHT) chart_.CursorRight();
      // Up halves the visible bars and Down doubles them, within 8 to 128. From 32, Up gives 16,
      // then 8, then stops; Down gives 64, then 128, then stops.
      if (key == VK_UP && count > 8) chart_.SetVisibleCount(count / 2);
      if (key == VK_DOWN && count < 128) chart_.SetVisibleCount(count * 2);
    }
      // The repaint is requested after the lock is released.
      Invalidate();
      return true;
    default:
      return CMyDataDialog::OnKeyDown(key);
  }
}

void CKLineDlg::OnDefineKLine() {
  // What is saved shows in the next K-line dialog's menu.
  CKLineSetDlg dialog(DataPath(u"SelfKLine.dat"), this);
  // The result is not read back, and customPeriods_ keeps the list loaded at start.
  dialog.DoModal();
}

void CKLineDlg::OnAverageSettings() {
  CSetAverageLineDlg dialog(this);
  {
    // The settings are copied out under the lock, and the lock is released before DoModal, so the
    // worker thread can keep updating the chart while the modal dialog is open.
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
  // The repaint runs on cancel as well.
  Invalidate();
}

void CKLineDlg::OnIndicator(int id) {
  // For example, 32839 sits at index 2 and selects type 2; an id not in the array changes nothing.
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
    // Saving runs on every close, whether IDOK or IDCANCEL follows.
    chart_.SaveAverageSettings(DataPath(u"AverageSet.dat"));
  }
  EndDialog(ok ? IDOK : IDCANCEL);
}

// ---------------------------------------------------------------------------
// Size and paint

void CKLineDlg::OnSize(WParam type, int cx, int cy) {
  CMyDataDialog::OnSize(type, cx, cy);
  std::lock_guard guard(chartLock_);
  // The height comes from GetUsableHeight, not cy, just as in OnInitDialog.
  chart_.SetSize(cx, session::GetUsableHeight(*this));
}

void CKLineDlg::OnPaint() {
  PaintDC dc(*this);
  if (!dc.IsValid()) return;
  std::lock_guard guard(chartLock_);
  const platform::DeviceContext* picture = chart_.GetMemDC();
  // With no buffers, before OnInitDialog makes them or after FreeChart, nothing is copied.
  if (picture == nullptr) return;
  const platform::Rect r = chart_.GetRect();
  dc.BitBlt(0, 0, r.Width(), r.Height(), *picture, 0, 0);
  platform::Rect line;
  // The cursor line is drawn on the screen over the copied picture, with a one-pixel white pen
  // from the top to the bottom of the rectangle that GetCursorLine gives.
  if (chart_.GetCursorLine(line)) {
    dc.SelectPen(platform::Pen::Solid(1, 0xFFFFFF));
    dc.MoveTo(line.left, line.top);
    dc.LineTo(line.left, line.bottom);
  }
}

}  // namespace charts
