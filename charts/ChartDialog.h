#pragma once
// What both full-screen chart dialogs share: they borrow the main dialog's
// quote client and real-time connection (pushes for the quote panel), open a
// history connection of their own, reconnect the real-time connection at a
// paced rate while they run, hand it back when they end, and may leave a
// trade command for the trading client.
//
// Threads: the real-time connection's callbacks (this object's five data
// callbacks) run on the shared client's worker, the history connection's on
// the own client's worker (through HistorySink). Neither ever calls the
// other client; boxes and subscriptions go to the user-interface thread by
// posted messages. The chart is touched only under the chart lock.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>

#include "session/MainSession.h"
#include "session/MarketTimeTable.h"
#include "session/MyDataDialog.h"
#include "session/QuoteClient.h"
#include "session/QuoteMessages.h"
#include "session/ReconnectPacer.h"

namespace charts {

class CChartDialog : public session::CMyDataDialog {
 public:
  // `sessionId`: the latest accepted session id; `pauses`: of the real-time
  // connection's reconnects.
  CChartDialog(int templateId, session::CQuoteClient& shared, session::ConnHandle realtime,
               const session::CodeRecord& code, const session::MarketTimeRecord& times, session::MainSession session,
               int32_t sessionId, platform::ui::Window* parent, session::ReconnectPauses pauses);
  ~CChartDialog() override;

  // Before the run: the lent connection is already closed (the caller was
  // waiting to reconnect it); the dialog connects it itself.
  void SetConnectionLost() { lost_.store(true); }
  // Runs the dialog, then stops the own client and lets the chart free its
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
  void OnHistoryDisconnected(session::ConnHandle conn);
  void OnHistoryData(session::ConnHandle conn, uint16_t kind, int length, const uint8_t* payload);

  // For tests.
  std::mutex& ChartLock() { return chartLock_; }
  session::ConnHandle HistoryConnection() const { return history_; }
  session::CQuoteClient& OwnClient() { return own_; }

 protected:
  // The wParam of WM_SUBSCRIBE that subscribes the instrument.
  static constexpr platform::ui::WParam kSubscribeInstrument = 2;

  // --- what each dialog adds ---
  // The history connection is up (own client's worker): ask for the data;
  // false when nothing could be sent.
  virtual bool RequestHistory(session::ConnHandle conn) = 0;
  // A reply without an error code (own client's worker); false when it is
  // not for this dialog and is dropped.
  virtual bool ApplyHistory(std::string_view payload) = 0;
  // A snapshot or a push that names the dialog's instrument, under the chart
  // lock (shared client's worker).
  virtual void ApplySnapshot(const session::QuoteBody& body) = 0;
  virtual void ApplyPush(const session::TickHead& head) = 0;
  // The chart's buffers after the run, under the chart lock.
  virtual void FreeChart() = 0;
  // WM_SUBSCRIBE on the user-interface thread; subscribes the instrument.
  virtual void OnSubscribe(platform::ui::WParam w);
  // The chart's answer to a tap, under the chart lock: kTapAsk, kTapBid, or
  // 0 (the cursor may have moved).
  static constexpr int kTapBid = 1;
  static constexpr int kTapAsk = 2;
  virtual int HitTestChart(platform::Point p) = 0;
  // How often a new sign-in subscribes the instrument.
  virtual int SubscriptionsAfterSignIn() const { return 1; }
  virtual void CloseDialog(bool ok) { EndDialog(ok ? platform::ui::IDOK : platform::ui::IDCANCEL); }
  // After the box of a fatal text: ends the process at once.
  virtual void EndProcess();

  // The dialog's OK and Cancel end it without a following chart.
  void OnOK() override { CloseDialog(false); }
  void OnCancel() override { CloseDialog(false); }
  // A tap on the ask or bid price trades that side; elsewhere it moves the
  // cursor.
  void OnLButtonDown(platform::Point p) override;

  // In OnInitDialog, once the chart is set up: keys come here, the history
  // connection opens, and a lent connection that was already closed is
  // opened again.
  void StartConnections();
  void ConnectHistory();
  // Leaves "Entrust|market|trade code|side|0" and ends with IDCANCEL.
  void Trade(const char* side);
  // From any thread: the paint happens on the user-interface thread.
  void Invalidate();
  void PostToSelf(std::uint32_t message, platform::ui::WParam w);
  bool Ended() const { return ended_.load(); }
  // No worker calls into the dialog any more. A derived dialog calls it in
  // its destructor, before its chart is gone (also when DoModal never ran).
  void StopWorkers();

  session::CQuoteClient& shared_;
  const session::CodeRecord code_;
  const session::MarketTimeRecord times_;
  const session::MainSession session_;
  std::atomic<int32_t> sessionId_;
  std::mutex chartLock_;

 private:
  // Forwards the own client's events to the history handlers, so that each
  // callback knows by its receiver which client calls it.
  class HistorySink : public session::DataCallbacks {
   public:
    explicit HistorySink(CChartDialog& dlg) : dlg_(dlg) {}
    void OnLoginReply(session::ConnHandle, uint8_t, int32_t, uint16_t, const uint16_t*) override {}
    void OnData(session::ConnHandle conn, uint16_t kind, int length, const uint8_t* payload) override {
      dlg_.OnHistoryData(conn, kind, length, payload);
    }
    void OnConnectResult(session::ConnHandle conn, bool ok) override { dlg_.OnHistoryConnectResult(conn, ok); }
    void OnDisconnected(session::ConnHandle conn) override { dlg_.OnHistoryDisconnected(conn); }
    void OnFatalMessage(session::ConnHandle, const platform::WString& text) override { dlg_.QueueFatal(text); }

   private:
    CChartDialog& dlg_;
  };

  platform::ui::LResult OnSubscribeMessage(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnHistoryError(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnFatalText(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnReconnect(platform::ui::WParam w, platform::ui::LParam l);
  void ConnectRealtime();
  void QueueFatal(const platform::WString& text);
  bool NamesInstrument(uint16_t market, std::string_view quoteCode) const;

  // Written through ConnectFor's `out` under the own engine's lock, read by
  // its worker under that lock and by the user-interface thread.
  session::ConnHandle history_;
  // The same with the shared client.
  session::ConnHandle realtime_;
  HistorySink sink_{*this};

 protected:
  session::CQuoteClient own_;
  platform::WString tradeCommand_;

 private:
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
