#pragma once
// The full-screen K-line dialog of one instrument. It borrows the main
// dialog's quote client and real-time connection (pushes for the quote
// panel), opens history connections of its own for the bars of the chosen
// period, and ends with IDOK when the time-share view should follow, or
// IDCANCEL, possibly leaving a trade command for the trading client.
//
// Threads: the real-time connection's callbacks (this object's five data
// callbacks) run on the shared client's worker, the history connection's on
// the own client's worker (through HistorySink). Neither ever calls the
// other client; boxes and subscriptions go to the user-interface thread by
// posted messages. The chart is touched only under chartLock_.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "charts/KLineChart.h"
#include "charts/SelfKLineRecord.h"
#include "session/MainSession.h"
#include "session/MarketTimeTable.h"
#include "session/MyDataDialog.h"
#include "session/QuoteClient.h"
#include "session/ReconnectPacer.h"

namespace charts {

class CKLineDlg : public session::CMyDataDialog {
 public:
  static constexpr int32_t kHistoryStart = -1001;
  static constexpr int kFirstCustomCommand = 31000;
  static constexpr int kLastCustomCommand = 31100;

  // `sessionId`: the latest accepted session id; `pauses`: of the real-time
  // connection's reconnects.
  CKLineDlg(session::CQuoteClient& shared, session::ConnHandle realtime, const session::CodeRecord& code,
            const session::MarketTimeRecord& times, session::MainSession session, int32_t sessionId,
            platform::ui::Window* parent = nullptr, session::ReconnectPauses pauses = {});
  ~CKLineDlg() override;

  // Before the run: the lent connection is already closed (the caller was
  // waiting to reconnect it); the dialog connects it itself.
  void SetConnectionLost() { lost_.store(true); }
  // Runs the dialog, then stops the own client and frees the chart's
  // buffers; from then on no connection is opened.
  int DoModal();

  // After the run: the real-time connection the dialog holds, and whether it
  // was lost (closed or refused) without a replacement.
  session::ConnHandle GetConnection() const { return realtime_; }
  bool ConnectionLost() const { return lost_.load(); }
  platform::WString GetTradeCommand() const { return tradeCommand_; }

  // --- real-time connection (shared client's worker) ---
  void OnLoginReply(session::ConnHandle conn, uint8_t result, int32_t sessionId, uint16_t marketCount,
                    const uint16_t* marketIds) override;
  void OnData(session::ConnHandle conn, uint16_t kind, int length, const uint8_t* payload) override;
  void OnConnectResult(session::ConnHandle conn, bool ok) override;
  void OnDisconnected(session::ConnHandle conn) override;
  void OnFatalMessage(session::ConnHandle conn, const platform::WString& text) override;

  // --- history connection (own client's worker) ---
  void OnHistoryConnectResult(session::ConnHandle conn, bool ok);
  void OnHistoryData(session::ConnHandle conn, uint16_t kind, int length, const uint8_t* payload);

  bool PreTranslateMessage(platform::ui::Message& m) override;

  // For tests: the chart (hold ChartLock), the period and the sinks.
  CKLineChart& Chart() { return chart_; }
  std::mutex& ChartLock() { return chartLock_; }
  uint8_t PeriodKind() const { return periodKind_.load(); }
  int Multiplier() const { return multiplier_.load(); }
  session::ConnHandle HistoryConnection() const { return history_; }
  const std::vector<SelfKLineRecord>& CustomPeriods() const { return customPeriods_; }
  session::CQuoteClient& OwnClient() { return own_; }

  void SetPeriod(uint8_t kind, int multiplier);
  void CloseDialog(bool ok);

 protected:
  bool OnInitDialog() override;
  void OnOK() override { CloseDialog(false); }
  void OnCancel() override { CloseDialog(false); }
  void OnSize(platform::ui::WParam type, int cx, int cy) override;
  void OnPaint() override;
  bool OnKeyDown(unsigned key) override;
  void OnLButtonDown(platform::Point p) override;
  // After the box of a fatal text: ends the process at once.
  virtual void EndProcess();

 private:
  // Forwards the own client's events to the history handlers, so that each
  // callback knows by its receiver which client calls it.
  class HistorySink : public session::DataCallbacks {
   public:
    explicit HistorySink(CKLineDlg& dlg) : dlg_(dlg) {}
    void OnLoginReply(session::ConnHandle, uint8_t, int32_t, uint16_t, const uint16_t*) override {}
    void OnData(session::ConnHandle conn, uint16_t kind, int length, const uint8_t* payload) override {
      dlg_.OnHistoryData(conn, kind, length, payload);
    }
    void OnConnectResult(session::ConnHandle conn, bool ok) override { dlg_.OnHistoryConnectResult(conn, ok); }
    void OnFatalMessage(session::ConnHandle conn, const platform::WString& text) override {
      dlg_.QueueFatal(conn, text);
    }

   private:
    CKLineDlg& dlg_;
  };

  platform::ui::LResult OnSubscribe(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnHistoryError(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnFatalText(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnReconnect(platform::ui::WParam w, platform::ui::LParam l);

  void ConnectHistory();
  void ConnectRealtime();
  void QueueFatal(session::ConnHandle conn, const platform::WString& text);
  void Invalidate();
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
  void OnTrade();
  void Trade(const char* side);
  platform::WString DataPath(platform::WStringView name) const;

  session::CQuoteClient& shared_;
  session::CodeRecord code_;
  session::MarketTimeRecord times_;
  session::MainSession session_;
  std::atomic<int32_t> sessionId_;
  std::vector<SelfKLineRecord> customPeriods_;
  // Written through ConnectFor's `out` under the own engine's lock, read by
  // its worker under that lock and by the user-interface thread.
  session::ConnHandle history_;
  // The same with the shared client.
  session::ConnHandle realtime_;
  HistorySink sink_{*this};
  session::CQuoteClient own_;
  CKLineChart chart_;
  std::mutex chartLock_;
  std::atomic<uint8_t> periodKind_{4};
  std::atomic<int> multiplier_{1};
  platform::WString tradeCommand_;
  // The modal loop has ended: no reconnect any more.
  std::atomic<bool> ended_{false};
  // The real-time connection is closed and not replaced.
  std::atomic<bool> lost_{false};
  std::atomic<platform::ui::WindowHandle> target_{0};
  session::CReconnectPacer pacer_;
  std::mutex fatalLock_;
  std::deque<platform::WString> fatalTexts_;
  bool showingFatal_ = false;
};

}  // namespace charts
