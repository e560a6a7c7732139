#pragma once
// The trading client's order screen: contract, quantity, price, side and
// offset with an on-screen keypad and steppers, the contract's limit prices
// and its live best bid and ask (from a quote connection of its own), the
// order sent after a confirmation and the server's answer in the status
// line. Its menu bar opens the query dialogs and the about box.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/base/Strings.h"
#include "platform/ui/Dialog.h"
#include "session/CodeRecord.h"
#include "session/ConnRecord.h"
#include "session/ReconnectPacer.h"
#include "trading/CodeTableReader.h"
#include "trading/ContractList.h"
#include "trading/TickTable.h"
#include "trading/TradeQuotes.h"
#include "trading/dialogs/QuoteLink.h"
#include "trading/dialogs/StatusEdit.h"
#include "trading/dialogs/TradeCommLink.h"

namespace trading {

enum TradeMainIds : int {
  IDD_TRADE_MAIN = 102,
  IDR_TRADE_MAIN_MENU = 136,
  IDC_LIMIT_UP = 1000,
  IDC_LIMIT_DOWN = 1001,
  IDC_PRICE = 1002,
  IDC_QUANTITY = 1003,
  IDC_BID = 1004,
  IDC_ASK_VOLUME = 1005,
  IDC_ASK = 1006,
  IDC_BID_VOLUME = 1007,
  IDC_STATUS = 1014,
  IDC_PRODUCTS = 1015,
  IDC_KEY_BACK = 1019,
  IDC_PLACE_ORDER = 1020,
  IDC_CONTRACT = 1031,
  IDC_KEY_1 = 1050,
  IDC_KEY_0 = 1059,
  IDC_QUANTITY_DOWN = 1060,
  IDC_KEY_NEXT = 1061,
  IDC_QUANTITY_UP = 1062,
  IDC_PRICE_DOWN = 1063,
  IDC_PRICE_UP = 1064,
  IDC_EXCHANGE_0 = 1066,
  IDC_EXCHANGE_1 = 1067,
  IDC_EXCHANGE_2 = 1068,
  IDC_KEY_POINT = 1070,
  IDC_EXCHANGE_4 = 1071,
  IDC_OFFSET = 1077,
  IDC_DIRECTION = 1078,
  IDC_MAX_VOLUME = 1080,
  ID_MENU_ABOUT = 32780,
  ID_MENU_POSITIONS = 32782,
  ID_MENU_DEALS = 32784,
  ID_MENU_ORDERS = 32786,
  ID_MENU_FUNDS = 32787,
  ID_MENU_EXIT = 32811,
};

inline constexpr char16_t kOrderQuestionTitle[] = u"提示";
inline constexpr char16_t kStatusCaption[] = u"下单回报";
inline constexpr char16_t kClosePositionError[] = u"有错误发生，请重新操作";

// A trade command from the quote client fills the order through the
// dialog's side of the link (CTradeCommLink::Target).
class CTradeMainDlg : public platform::ui::Dialog, private CTradeCommLink::Target {
 public:
  explicit CTradeMainDlg(platform::ui::Window* parent = nullptr);
  ~CTradeMainDlg() override;

  // The price step of a contract from "tick.dat" (1.0 when none).
  double LookupPriceStep(platform::WStringView contract) { return tickTable_.LookupPriceStep(contract); }
  // Fills the contract fields from the position chosen for closing
  // (g_strClosePosContract, ...): contract, quantity, "平仓" and the side
  // that closes it.
  void ApplyClosePosition();

  bool PreTranslateMessage(platform::ui::Message& m) override;
  const CTradeCommLink& CommLink() const { return *comm_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  // Controls
  void OnKeypadKey(int id);
  void OnKeypadBackspace();
  void OnKeypadNext();
  void PostToKeypadTarget(std::uint32_t msg, platform::ui::WParam w);
  void OnQuantityDown() { StepQuantityField(false); }
  void OnQuantityUp() { StepQuantityField(true); }
  void StepQuantityField(bool up);
  void OnPriceDown() { StepPriceField(false); }
  void OnPriceUp() { StepPriceField(true); }
  void StepPriceField(bool up);
  void OnExchangeButton(int buttonId);
  void FillProducts(int exchange);
  void FillContractList();
  void OnContractSetFocus();
  void OnContractSelChange();
  void OnContractKillFocus();
  void OnPriceSetFocus();
  void OnPriceChange();
  void OnQuantitySetFocus();
  void OnLimitUpFocus();
  void OnLimitDownFocus();
  void OnDirectionChange();
  void OnPlaceOrder();
  void OnOrdersMenu();
  void OnFundsMenu();
  void OnDealsMenu();
  void OnClosePositionMenu();
  void OnAboutMenu();
  void OnExit();

  platform::WString ContractText() const;
  void SetContractText(const platform::WString& text) override;
  // What a trade command changes (with SetContractText).
  void SelectDirection(bool buy) override;
  void FocusContract() override { GotoDlgCtrl(IDC_CONTRACT); }
  void FocusPrice() override { GotoDlgCtrl(IDC_PRICE); }
  void SetPriceText(const platform::WString& text) override { SetPrice(text, false); }
  // The price field set by the program (a snapshot, the side, a trade
  // command) or on the trader's own tap or step; typing marks it the
  // trader's too (OnPriceChange).
  void SetPrice(const platform::WString& text, bool byTrader);
  // Looks the contract up, subscribes it and shows its limits. `force`
  // refreshes even right after a choice from the list; `chosenFromList`
  // marks that choice, so that the loss of focus that follows does not look
  // the same contract up again.
  void RefreshQuoteDisplay(bool force, bool chosenFromList = false);
  void EndScreen();

  // Quote link
  void ReadQuoteLogin();
  void ConnectQuotes();
  platform::ui::LResult OnQuoteData(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnQuoteSubscribe(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnQuoteRefresh(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnQuoteConnected(platform::ui::WParam w, platform::ui::LParam l);
  platform::ui::LResult OnQuoteClosed(platform::ui::WParam w, platform::ui::LParam l);
  void OnQuotePacket(const uint8_t* body, int length);

  CContractList contracts_;
  platform::ui::WindowHandle keypadTarget_ = 0;
  int32_t clientValue_;
  std::unique_ptr<CQuoteLink> link_;
  session::ConnHandle quoteConn_;
  TradeQuotes quotes_;
  bool displayFlag_ = false;
  // A lookup asks for a snapshot that sets the price; when the trader has
  // set the price for the contract since (a limit tapped, a price typed or
  // stepped), the first snapshot leaves it: the trader's price is not
  // silently replaced by one the trader did not choose. Later snapshots
  // set it as ever.
  bool firstSnapshotDue_ = false;
  bool priceByTrader_ = false;
  bool settingPrice_ = false;  // the program is setting the price field
  session::CodeRecord current_;
  CCodeTableReader codeTable_;
  CTickTable tickTable_;
  platform::WString quoteUser_, quoteExtra_, quotePassword_, quoteAddress_;
  std::optional<uint16_t> quotePort_;
  CStatusEdit status_;
  bool ended_ = false;
  // The pacer's thread posts due reconnects to this window.
  std::atomic<platform::ui::WindowHandle> pacerTarget_{0};
  session::CReconnectPacer pacer_;
  // The link with the quote client.
  std::unique_ptr<CTradeCommLink> comm_;
};

}  // namespace trading
