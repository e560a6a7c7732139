#pragma once
// The quote client's main window: the list of at most 30 instruments whose
// fields the quote server pushes, the seven commodity buttons under it, the
// menu bar with the market menu, the column settings, and the real-time
// connection that it signs in, subscribes and reopens after every close.
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "screens/CColorListCtrl.h"
#include "screens/CColumnWidthTable.h"
#include "screens/CInstrumentList.h"
#include "screens/CMarketLists.h"
#include "screens/CQuoteColumns.h"
#include "screens/CQuoteListFeed.h"
#include "screens/ListFont.h"
#include "screens/TradeLink.h"
#include "session/DialogMessages.h"
#include "session/MainSession.h"
#include "session/MarketTimeTable.h"
#include "session/MyDataDialog.h"
#include "session/QuoteClient.h"
#include "session/ReconnectPacer.h"

namespace session {
class CCodeTable;
}
namespace charts {
class CChartDialog;
}

namespace screens {

using session::MainSession;
using session::WM_SUBSCRIBE;
inline constexpr std::uint32_t WM_QUOTE_UPDATE = platform::ui::WM_USER + 1003;
inline constexpr std::uint32_t WM_OPEN_KLINE = platform::ui::WM_USER + 1103;
inline constexpr std::uint32_t WM_OPEN_TLINE = platform::ui::WM_USER + 1105;
// A fatal text from the server, handed from the worker thread.
inline constexpr std::uint32_t WM_FATAL_TEXT = platform::ui::WM_USER + 1406;
// The reconnect pacer's retry of the real-time connection is due.
inline constexpr std::uint32_t WM_RECONNECT = platform::ui::WM_USER + 1407;

class CMain : public session::CMyDataDialog {
 public:
  static constexpr int kListId = 1022;
  // The quote list is painted at most this often: pushes that come faster
  // (50 a second is usual) are all applied to the cells and shown together
  // at the next paint, never more than this late.
  static constexpr unsigned kListPaintIntervalMs = 30;
  static constexpr std::array<int, 7> kButtonIds{1056, 1047, 1062, 1063, 1059, 1060, 1061};
  // `client`: the quote client to use (tests pass one with a short
  // keep-alive); null makes the usual one. `pauses`: the reconnect pauses of
  // the real-time connection (tests pass short ones).
  CMain(session::CCodeTable* codes, MainSession session, platform::ui::Window* parent = nullptr,
        std::unique_ptr<session::CQuoteClient> client = nullptr, session::ReconnectPauses pauses = {});
  ~CMain() override;

  // --- data callbacks (worker thread) ---
  void OnLoginReply(session::ConnHandle conn, uint8_t result, int32_t sessionId, uint16_t marketCount,
                    const uint16_t* marketIds) override;
  void OnData(session::ConnHandle conn, uint16_t kind, int length, const uint8_t* payload) override;
  void OnConnectResult(session::ConnHandle conn, bool ok) override;
  void OnDisconnected(session::ConnHandle conn) override;
  void OnFatalMessage(session::ConnHandle conn, const platform::WString& text) override;

  bool PreTranslateMessage(platform::ui::Message& m) override;

  // --- lists (also used by the settings dialogs) ---
  int LoadCodeFile(platform::WStringView path);
  bool SaveCodeFile(platform::WStringView path) const;
  void FillQuoteList();
  platform::WString DataPath(platform::WStringView name) const;

  // --- font ---
  // Creates a missing file empty; the first 92 bytes of a file that has them
  // are the font, otherwise (or for a height no screen shows) the default.
  static void LoadFontFile(platform::WStringView path, LogFontRecord& out);
  // Replaces the file by the 92 bytes, atomically.
  static bool SaveFontFile(platform::WStringView path, const LogFontRecord& description);

  // The dialog's parts, for the settings dialogs and for tests.
  CColorListCtrl& List() { return list_; }
  const CInstrumentList& Rows() const { return rows_; }
  CQuoteColumns& Columns() { return columns_; }
  CColumnWidthTable& Widths() { return widths_; }
  const CMarketLists& MarketLists() const { return markets_; }
  session::CQuoteClient& Client() { return *client_; }
  session::ConnHandle RealtimeConnection() const { return session::ConnHandle{realtime_.load()}; }
  int32_t SessionId() const { return sessionId_.load(); }
  int ListMode() const { return listMode_; }
  const session::CReconnectPacer& Pacer() const { return pacer_; }
  const CTradeLink& TradeLink() const { return link_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnSize(platform::ui::WParam type, int cx, int cy) override;

  // --- link with the trading client ---
  // Registers the link message and opens the command block.
  void OpenTradeLink();
  void CloseTradeLink();
  // Looks for a running trading client and tells it this window.
  void FindTrader();
  // A link message from the trading client (reached from PreTranslateMessage).
  void OnTradeLinkMessage(platform::ui::WParam code, platform::ui::LParam value);
  // The trade command for the trading client (empty: bring it to the front
  // or start it): through the block to a running one, else on the command
  // line of a new one.
  virtual void SendToTrader(const platform::WString& command);
  // Opens a chart dialog for a row; the chart dialogs plug in here.
  virtual void RunChartDialog(bool kLine, int row, const session::MarketTimeRecord& times);
  // Between a chart dialog's end and the take-back of its connection (tests).
  virtual void BeforeChartHandBack(charts::CChartDialog&) {}

 private:
  platform::ui::LResult OnSubscribe(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnQuoteUpdate(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnOpenKLine(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnOpenTLine(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnFatalText(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnReconnect(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnListDblClk(const platform::ui::ItemActivate& n);

  void Connect();
  void SubscribeRows(bool empty);
  void OpenChartDialog(bool kLine);
  void OnKLineButton() { OpenChartDialog(true); }
  void OnTimeShareButton() { OpenChartDialog(false); }
  void OnRefresh();
  void OnNews();
  void OnHelp();
  void OnAbout();
  void OnSetSelfCodes();
  void OnSetFont();
  // Sets g_fontList on every control and places them for its header height.
  void ApplyListFont();
  void OnSetTitles();
  void OnSaveColumnWidths();
  void OnSelfSelected();
  void OnMarketMenu(int id);
  void OnShowGroup0() { OnShowGroup(0); }
  void OnShowGroup1() { OnShowGroup(1); }
  void OnShowGroup2() { OnShowGroup(2); }
  void OnShowGroup(int tag);
  void ShowButtonGroup(int tag);
  void OnFourthMarket();
  void OnCommodityButton(int id);
  void LoadButtonCodes(const platform::WString& caption);
  void LoadMarketFile(const SortSub& sub);
  void OnTrade();
  int ColumnWidthFor(const platform::WString& caption, int storedWidth);
  int SelectedRow() const;

  session::CCodeTable* codes_;
  MainSession session_;
  std::unique_ptr<session::CQuoteClient> client_;
  std::atomic<uint64_t> realtime_{0};
  std::atomic<int32_t> sessionId_{0};
  CInstrumentList rows_;
  CQuoteColumns columns_;
  CQuoteListFeed feed_;
  // Per buffer (snapshot, ticks): an update message waits in the queue.
  std::array<std::atomic<bool>, 2> updatePending_{};
  CMarketLists markets_;
  CColumnWidthTable widths_;
  session::CMarketTimeTable timeTable_;
  CColorListCtrl list_;
  int listMode_ = 0;
  // The pacer's thread posts its retries here: the window's handle, read
  // from that thread without racing the window's own bookkeeping.
  std::atomic<platform::ui::WindowHandle> pacerTarget_{0};
  // Ends with the member, before the window does.
  session::CReconnectPacer pacer_;
  CTradeLink link_{kTradeMainTitle};
  std::mutex fatalLock_;
  std::deque<platform::WString> fatalTexts_;
  bool showingFatal_ = false;
};

}  // namespace screens
