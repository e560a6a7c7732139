#pragma once
// The full-screen K-line dialog of one instrument: the bars of the chosen
// period from history connections of its own, the quote panel from the
// borrowed real-time connection. It ends with IDOK when the time-share view
// should follow, or IDCANCEL, possibly leaving a trade command.
#include <atomic>
#include <cstdint>
#include <vector>

#include "charts/ChartDialog.h"
#include "charts/KLineChart.h"
#include "charts/SelfKLineRecord.h"

namespace charts {

class CKLineDlg : public CChartDialog {
 public:
  static constexpr int32_t kHistoryStart = -1001;
  static constexpr int kFirstCustomCommand = 31000;
  static constexpr int kLastCustomCommand = 31100;

  CKLineDlg(session::CQuoteClient& shared, session::ConnHandle realtime, const session::CodeRecord& code,
            const session::MarketTimeRecord& times, session::MainSession session, int32_t sessionId,
            platform::ui::Window* parent = nullptr, session::ReconnectPauses pauses = {});
  ~CKLineDlg() override;

  bool PreTranslateMessage(platform::ui::Message& m) override;

  // For tests: the chart (hold ChartLock), the period and the custom periods.
  CKLineChart& Chart() { return chart_; }
  uint8_t PeriodKind() const { return periodKind_.load(); }
  int Multiplier() const { return multiplier_.load(); }
  const std::vector<SelfKLineRecord>& CustomPeriods() const { return customPeriods_; }

  void SetPeriod(uint8_t kind, int multiplier);
  void CloseDialog(bool ok) override;

 protected:
  bool OnInitDialog() override;
  void OnSize(platform::ui::WParam type, int cx, int cy) override;
  void OnPaint() override;
  bool OnKeyDown(unsigned key) override;
  int HitTestChart(platform::Point p) override { return chart_.HitTest(p.x, p.y); }
  static_assert(CKLineChart::kHitAsk == kTapAsk && CKLineChart::kHitBid == kTapBid);

  bool RequestHistory(session::ConnHandle conn) override;
  bool ApplyHistory(std::string_view payload) override;
  void ApplySnapshot(const session::QuoteBody& body) override { chart_.SetQuote(body); }
  void ApplyPush(const session::TickHead& head) override { chart_.ApplyQuotePush(head); }
  void FreeChart() override { chart_.FreeBuffers(); }

 private:
  void LoadCustomPeriods();
  void BuildPeriodMenu();
  void OnCustomPeriod(int id);
  void OnTimeShare() { CloseDialog(true); }
  void OnClose() { CloseDialog(false); }
  void OnOneMinute() { SetPeriod(2, 1); }
  void OnFiveMinutes() { SetPeriod(3, 1); }
  void OnDay() { SetPeriod(4, 1); }
  void OnWeek() { SetPeriod(5, 1); }
  void OnMonth() { SetPeriod(6, 1); }
  void OnYear() { SetPeriod(7, 1); }
  void OnIndicator(int id);
  void OnDefineKLine();
  void OnAverageSettings();
  void OnToggleAverageLines();
  void OnTrade() { Trade("B"); }
  platform::WString DataPath(platform::WStringView name) const;

  std::vector<SelfKLineRecord> customPeriods_;
  CKLineChart chart_;
  std::atomic<uint8_t> periodKind_{4};
  std::atomic<int> multiplier_{1};
};

}  // namespace charts
