#include "charts/TLineDlg.h"

#include <algorithm>

#include "platform/base/Bytes.h"
#include "platform/base/Time.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Ui.h"
#include "resources/ChartDialogResources.h"
#include "session/DialogMessages.h"
#include "session/TextHelpers.h"
#include "session/UsableHeight.h"

namespace charts {

using namespace platform::ui;

CTLineDlg::CTLineDlg(session::CQuoteClient& shared, session::ConnHandle realtime, const session::CodeRecord& code,
                     const session::MarketTimeRecord& times, session::MainSession session, int32_t sessionId,
                     Window* parent, session::ReconnectPauses pauses)
    : CChartDialog((resources::RegisterChartDialogResources(), resources::kTimeShareDialogTemplate), shared, realtime,
                   code, times, std::move(session), sessionId, parent, pauses) {
  // Until the day's minutes are in (or will not come), pushes build none.
  chart_.SetMinutesPending(true);
  OnCommand(32891, &CTLineDlg::OnKLine);
  OnCommand(32900, &CTLineDlg::OnToggleAverage);
  OnCommand(32893, &CTLineDlg::OnTrade);
  OnCommand(32890, &CTLineDlg::OnClose);
  OnCommand(1023, &CTLineDlg::OnClose);
}

CTLineDlg::~CTLineDlg() {
  // Before the chart goes: no worker may call into it.
  StopWorkers();
}

bool CTLineDlg::OnInitDialog() {
  CMyDataDialog::OnInitDialog();
  ShowMaximized();
  MenuBar::CreateFor(*this, resources::kTimeShareMenuBar);
  {
    std::lock_guard guard(chartLock_);
    // The size sent while the window was made maximised counted no menu bar.
    chart_.SetSize(ClientRect().Width(), session::GetUsableHeight(*this));
    chart_.Attach();
    chart_.SetCodeRecord(code_);
    chart_.SetMarketTimes(times_);
    // The background shows the name and the session times: drawn again now
    // that both are known.
    chart_.DrawBackground();
    chart_.Redraw();
  }
  StartConnections();
  return true;
}

// ---------------------------------------------------------------------------
// History connection

bool CTLineDlg::RequestHistory(session::ConnHandle) {
  // The request goes out from the user-interface thread.
  PostToSelf(session::WM_SUBSCRIBE, kRequestMinutes);
  return true;
}

void CTLineDlg::OnSubscribe(WParam w) {
  if (w == kRequestMinutes) {
    if (Ended()) return;
    const uint32_t dayStart =
        session::TruncateToDay(session::ToServerTime(platform::UtcNowSeconds(), times_.ZoneHours()));
    if (own_.RequestMinuteData(HistoryConnection(), code_, sessionId_.load(), dayStart) == 1) return;
    // Nothing went out: no minutes will come.
  }
  {
    std::lock_guard guard(chartLock_);
    chart_.SetMinutesPending(false);
  }
  CChartDialog::OnSubscribe(w);
}

bool CTLineDlg::ApplyHistory(std::string_view payload) {
  constexpr size_t kHead = session::kHistoryReplyHeadSize;
  std::lock_guard guard(chartLock_);
  chart_.SetMinutesPending(false);
  // The head alone: no minutes, but the instrument is still subscribed.
  if (payload.size() <= kHead) return true;
  const size_t extra = platform::GetU16(payload.data() + 22);
  size_t n = 0;
  if (kHead + extra <= payload.size())
    n = std::min<size_t>(CTimeShareChart::kCapacity, (payload.size() - kHead - extra) / MinuteRecord::kSize);
  std::vector<MinuteRecord> records(n);
  for (size_t i = 0; i < n; ++i)
    records[i] = MinuteRecord::FromBytes(payload.data() + kHead + extra + i * MinuteRecord::kSize);
  chart_.SetBasePrice(platform::GetI32(payload.data() + 8));
  chart_.AppendMinutes(records.data(), static_cast<int>(n));
  return true;
}

// ---------------------------------------------------------------------------
// User actions

bool CTLineDlg::PreTranslateMessage(Message& m) {
  // Enter is this dialog's OK; it must not reach the main dialog behind,
  // whose Enter opens the K-line.
  if (m.id == WM_KEYDOWN && m.wParam == VK_RETURN) {
    CloseDialog(false);
    return true;
  }
  return CChartDialog::PreTranslateMessage(m);
}

bool CTLineDlg::OnKeyDown(unsigned key) {
  if (key != VK_LEFT && key != VK_RIGHT) return CChartDialog::OnKeyDown(key);
  {
    std::lock_guard guard(chartLock_);
    if (key == VK_LEFT)
      chart_.CursorLeft();
    else
      chart_.CursorRight();
  }
  Invalidate();
  return true;
}

void CTLineDlg::OnToggleAverage() {
  {
    std::lock_guard guard(chartLock_);
    chart_.ToggleAverageLine();
  }
  Invalidate();
}

// ---------------------------------------------------------------------------
// Size and paint

void CTLineDlg::OnSize(WParam type, int cx, int cy) {
  CChartDialog::OnSize(type, cx, cy);
  std::lock_guard guard(chartLock_);
  chart_.SetSize(cx, session::GetUsableHeight(*this));
}

void CTLineDlg::OnPaint() {
  PaintDC dc(*this);
  if (!dc.IsValid()) return;
  platform::Rect r = ClientRect();
  r.bottom = std::min(r.bottom, session::GetUsableHeight(*this));
  std::lock_guard guard(chartLock_);
  const platform::DeviceContext* picture = chart_.GetMemDC();
  if (picture == nullptr) {
    dc.FillSolidRect(r, CTimeShareChart::kBackColour);
    return;
  }
  // Black where the picture does not reach (it is smaller than the window
  // only while a size change is on its way); the rest is one copy.
  const charts::TimeShareLayout& l = chart_.Layout();
  if (l.width < r.right) dc.FillSolidRect({l.width, r.top, r.right, r.bottom}, CTimeShareChart::kBackColour);
  if (l.height < r.bottom)
    dc.FillSolidRect({r.left, l.height, std::min(r.right, l.width), r.bottom}, CTimeShareChart::kBackColour);
  dc.BitBlt(r.left, r.top, std::min(r.Width(), l.width), std::min(r.Height(), l.height), *picture, r.left, r.top);
  platform::Rect line;
  if (chart_.GetCursorLine(line)) {
    dc.SelectPen(platform::Pen::Solid(1, CTimeShareChart::kLineColour));
    dc.MoveTo(line.left, line.bottom);
    dc.LineTo(line.left, line.top);
  }
}

}  // namespace charts
