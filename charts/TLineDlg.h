#pragma once
// The full-screen time-share dialog of one instrument: the day's minutes
// from a history connection of its own, then the pushes of the borrowed
// real-time connection, which also close the minutes that pass. It ends with
// IDOK when the K-line view should follow, or IDCANCEL, possibly leaving a
// trade command.
#include <cstdint>
#include <string_view>

#include "charts/ChartDialog.h"
#include "charts/TimeShareChart.h"

namespace charts {

class CTLineDlg : public CChartDialog {
 public:
  CTLineDlg(session::CQuoteClient& shared, session::ConnHandle realtime, const session::CodeRecord& code,
            const session::MarketTimeRecord& times, session::MainSession session, int32_t sessionId,
            platform::ui::Window* parent = nullptr, session::ReconnectPauses pauses = {});
  ~CTLineDlg() override;

  bool PreTranslateMessage(platform::ui::Message& m) override;

  // For tests: the chart (hold ChartLock).
  CTimeShareChart& Chart() { return chart_; }

 protected:
  bool OnInitDialog() override;
  void OnSize(platform::ui::WParam type, int cx, int cy) override;
  void OnPaint() override;
  bool OnKeyDown(unsigned key) override;
  int HitTestChart(platform::Point p) override { return chart_.HitTest(p.x, p.y); }
  static_assert(CTimeShareChart::kHitAsk == kTapAsk && CTimeShareChart::kHitBid == kTapBid);

  bool RequestHistory(session::ConnHandle conn) override;
  bool ApplyHistory(std::string_view payload) override;
  void ApplySnapshot(const session::QuoteBody& body) override { chart_.SetQuote(body); }
  void ApplyPush(const session::TickHead& head) override { chart_.ApplyQuotePush(head); }
  void FreeChart() override { chart_.Detach(); }
  void OnSubscribe(platform::ui::WParam w) override;
  int SubscriptionsAfterSignIn() const override { return 2; }

 private:
  // wParam of WM_SUBSCRIBE that asks for the day's minutes.
  static constexpr platform::ui::WParam kRequestMinutes = 0;

  void OnKLine() { CloseDialog(true); }
  void OnToggleAverage();
  void OnTrade() { Trade("B"); }
  void OnClose() { CloseDialog(false); }

  CTimeShareChart chart_;
};

}  // namespace charts
