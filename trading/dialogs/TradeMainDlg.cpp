#include "trading/dialogs/TradeMainDlg.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/CodePage.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "resources/OrlinthResources.h"
#include "session/LoginRecord.h"
#include "session/QuoteMessages.h"
#include "trading/ContractFiles.h"
#include "trading/OrderEntry.h"
#include "trading/ReplyText.h"
#include "trading/dialogs/QueryDialogs.h"
#include "trading/dialogs/TradeAboutDlg.h"
#include "trading/dialogs/TradeApp.h"

namespace trading {

namespace ui = platform::ui;
using platform::WString;

namespace {

constexpr char16_t kBuyText[] = u"买入";
constexpr char16_t kSellText[] = u"卖出";
constexpr const char16_t* kOffsetTexts[] = {u"开仓", u"平仓", u"平今仓"};
// WM_QUOTE_REFRESH's lParam after a snapshot: the first since the lookup.
constexpr ui::LParam kFirstSnapshot = 1;

WString Decimal(long long n) {
  const std::string s = std::to_string(n);
  return WString(s.begin(), s.end());
}

}  // namespace

CTradeMainDlg::CTradeMainDlg(ui::Window* parent)
    : Dialog(IDD_TRADE_MAIN, parent),
      clientValue_(session::kQuoteClientValue),
      link_(std::make_unique<CQuoteLink>()),
      pacer_([this] { ui::PostMessage(pacerTarget_.load(), WM_QUOTE_SUBSCRIBE, 2, 0); }),
      comm_(std::make_unique<CTradeCommLink>(*this, static_cast<CTradeCommLink::Target&>(*this))) {
  SetSidewaysTemplate(IDD_TRADE_MAIN + resources::kOrlinthSidewaysOffset);
  BindControl(IDC_STATUS, status_);

  OnCommandRange(IDC_KEY_1, IDC_KEY_0, &CTradeMainDlg::OnKeypadKey);
  OnCommandRange(IDC_KEY_POINT, IDC_KEY_POINT, &CTradeMainDlg::OnKeypadKey);
  OnControl(IDC_KEY_BACK, ui::BN_CLICKED, &CTradeMainDlg::OnKeypadBackspace);
  OnControl(IDC_KEY_NEXT, ui::BN_CLICKED, &CTradeMainDlg::OnKeypadNext);
  OnControl(IDC_QUANTITY_DOWN, ui::BN_CLICKED, &CTradeMainDlg::OnQuantityDown);
  OnControl(IDC_QUANTITY_UP, ui::BN_CLICKED, &CTradeMainDlg::OnQuantityUp);
  OnControl(IDC_PRICE_DOWN, ui::BN_CLICKED, &CTradeMainDlg::OnPriceDown);
  OnControl(IDC_PRICE_UP, ui::BN_CLICKED, &CTradeMainDlg::OnPriceUp);
  OnCommandRange(IDC_EXCHANGE_0, IDC_EXCHANGE_2, &CTradeMainDlg::OnExchangeButton);
  OnCommandRange(IDC_EXCHANGE_4, IDC_EXCHANGE_4, &CTradeMainDlg::OnExchangeButton);
  OnControl(IDC_PRODUCTS, ui::LBN_SELCHANGE, &CTradeMainDlg::FillContractList);
  OnControl(IDC_CONTRACT, ui::CBN_SETFOCUS, &CTradeMainDlg::OnContractSetFocus);
  OnControl(IDC_CONTRACT, ui::CBN_SELCHANGE, &CTradeMainDlg::OnContractSelChange);
  OnControl(IDC_CONTRACT, ui::CBN_KILLFOCUS, &CTradeMainDlg::OnContractKillFocus);
  OnControl(IDC_PRICE, ui::EN_SETFOCUS, &CTradeMainDlg::OnPriceSetFocus);
  OnControl(IDC_PRICE, ui::EN_CHANGE, &CTradeMainDlg::OnPriceChange);
  OnControl(IDC_QUANTITY, ui::EN_SETFOCUS, &CTradeMainDlg::OnQuantitySetFocus);
  OnControl(IDC_LIMIT_UP, ui::EN_SETFOCUS, &CTradeMainDlg::OnLimitUpFocus);
  OnControl(IDC_LIMIT_DOWN, ui::EN_SETFOCUS, &CTradeMainDlg::OnLimitDownFocus);
  OnControl(IDC_DIRECTION, ui::CBN_SELCHANGE, &CTradeMainDlg::OnDirectionChange);
  OnControl(IDC_PLACE_ORDER, ui::BN_CLICKED, &CTradeMainDlg::OnPlaceOrder);
  OnCommand(ID_MENU_ORDERS, &CTradeMainDlg::OnOrdersMenu);
  OnCommand(ID_MENU_FUNDS, &CTradeMainDlg::OnFundsMenu);
  OnCommand(ID_MENU_DEALS, &CTradeMainDlg::OnDealsMenu);
  OnCommand(ID_MENU_POSITIONS, &CTradeMainDlg::OnClosePositionMenu);
  OnCommand(ID_MENU_ABOUT, &CTradeMainDlg::OnAboutMenu);
  OnCommand(ID_MENU_EXIT, &CTradeMainDlg::OnExit);

  OnMessage(WM_QUOTE_DATA, &CTradeMainDlg::OnQuoteData);
  OnMessage(WM_QUOTE_SUBSCRIBE, &CTradeMainDlg::OnQuoteSubscribe);
  OnMessage(WM_QUOTE_REFRESH, &CTradeMainDlg::OnQuoteRefresh);
  OnMessage(WM_QUOTE_CONNECTED, &CTradeMainDlg::OnQuoteConnected);
  OnMessage(WM_QUOTE_CLOSED, &CTradeMainDlg::OnQuoteClosed);
}

CTradeMainDlg::~CTradeMainDlg() {
  // However the dialog ended, no thread of the link calls into it once it
  // is gone.
  pacer_.Cancel();
  link_->Stop();
}

bool CTradeMainDlg::PreTranslateMessage(ui::Message& m) {
  if (comm_->IsLinkMessage(m)) {
    comm_->OnCommMessage(m.wParam, m.lParam);
    return true;
  }
  return Dialog::PreTranslateMessage(m);
}

bool CTradeMainDlg::OnInitDialog() {
  ShowMaximized();
  ui::MenuBar::CreateFromMenu(*this, IDR_TRADE_MAIN_MENU);
  std::optional<ui::WaitCursor> wait(std::in_place);
  tickTable_.Load(DataPath(u"tick.dat"));
  status_.SetCaption(kStatusCaption);
  status_.SetNumber(0);
  contracts_.Load(DataPath(u"code.txt"));
  FillProducts(0);
  SetDlgItemText(IDC_QUANTITY, u"1");
  SetPrice(u"0", false);
  const WString defaultContract = ReadDefaultContract(DataPath(u"orderbill.exh"));
  if (!defaultContract.empty()) SetContractText(defaultContract);
  if (auto* direction = Item<ui::ComboBox>(IDC_DIRECTION)) {
    direction->AddString(kBuyText);
    direction->AddString(kSellText);
    direction->SetCurSel(0);
  }
  if (auto* offset = Item<ui::ComboBox>(IDC_OFFSET)) {
    for (const char16_t* text : kOffsetTexts) offset->AddString(text);
    offset->SetCurSel(0);
  }
  codeTable_.Load(DataPath(u"CodeTableV2.dat"));
  // This window already stands in the session's list under its caption, so
  // a quote client starting now finds it even when this look misses it.
  comm_->Open();
  quotes_ = {};
  ReadQuoteLogin();
  pacerTarget_.store(Handle());
  link_->StartWithKeepAlive(true);
  ConnectQuotes();
  wait.reset();
  // The command the quote client started this program with, now that the
  // sign-in is behind.
  comm_->ApplyEntrustCommand(g_strCmdLine);
  return true;
}

// ---------------------------------------------------------------------------
// Keypad, steppers and fields

void CTradeMainDlg::PostToKeypadTarget(std::uint32_t msg, ui::WParam w) {
  if (keypadTarget_ != 0) ui::PostMessage(keypadTarget_, msg, w, 0);
}

void CTradeMainDlg::OnKeypadKey(int id) {
  const char16_t ch = id == IDC_KEY_POINT ? u'.'
                      : id == IDC_KEY_0   ? u'0'
                                          : static_cast<char16_t>(u'1' + id - IDC_KEY_1);
  PostToKeypadTarget(ui::WM_CHAR, ch);
}

void CTradeMainDlg::OnKeypadBackspace() {
  PostToKeypadTarget(ui::WM_CHAR, 8);
}

void CTradeMainDlg::OnKeypadNext() {
  // The dialog's loop turns the Tab key into a move to the next field.
  PostToKeypadTarget(ui::WM_KEYDOWN, ui::VK_TAB);
}

void CTradeMainDlg::StepQuantityField(bool up) {
  SetDlgItemText(IDC_QUANTITY, StepQuantity(GetDlgItemText(IDC_QUANTITY), up));
}

void CTradeMainDlg::StepPriceField(bool up) {
  const double step = tickTable_.LookupPriceStep(WString(ContractText()).substr(0, 12));
  SetPrice(StepPrice(GetDlgItemText(IDC_PRICE), step, up), true);
}

void CTradeMainDlg::OnExchangeButton(int buttonId) {
  const int exchange = buttonId == IDC_EXCHANGE_4 ? 4 : buttonId - IDC_EXCHANGE_0;
  if (auto* list = Item<ui::ListBox>(IDC_PRODUCTS)) list->ResetContent();
  FillProducts(exchange);
}

void CTradeMainDlg::FillProducts(int exchange) {
  auto* list = Item<ui::ListBox>(IDC_PRODUCTS);
  if (!list) return;
  for (const WString& product : ProductsOfExchange(g_pExchangeCodes, exchange)) list->AddString(product);
}

void CTradeMainDlg::FillContractList() {
  auto* list = Item<ui::ListBox>(IDC_PRODUCTS);
  auto* combo = Item<ui::ComboBox>(IDC_CONTRACT);
  if (!list || !combo) return;
  combo->ResetContent();
  const CContractList::ProductContracts found = contracts_.ContractsOfProduct(list->GetText(list->GetCurSel()));
  combo->SetText(found.letters);
  for (const WString& contract : found.contracts) combo->AddString(contract);
  GotoDlgCtrl(IDC_CONTRACT);
  // The caret after the letters: the user types the month.
  ui::PostMessage(combo->Handle(), ui::WM_KEYDOWN, ui::VK_RIGHT, 0);
}

WString CTradeMainDlg::ContractText() const {
  auto* combo = Item<ui::ComboBox>(IDC_CONTRACT);
  if (!combo) return {};
  const int sel = combo->GetCurSel();
  return sel >= 0 && sel < combo->GetCount() ? combo->GetLBText(sel) : combo->Text();
}

void CTradeMainDlg::SetContractText(const WString& text) {
  auto* combo = Item<ui::ComboBox>(IDC_CONTRACT);
  if (!combo) return;
  // A typed or given text stands for itself, not for an earlier choice.
  combo->SetCurSel(-1);
  combo->SetText(text);
}

void CTradeMainDlg::SelectDirection(bool buy) {
  auto* direction = Item<ui::ComboBox>(IDC_DIRECTION);
  if (!direction) return;
  const int index = direction->FindStringExact(-1, buy ? kBuyText : kSellText);
  if (index >= 0) direction->SetCurSel(index);
}

void CTradeMainDlg::OnContractSetFocus() {
  if (ui::Window* w = GetDlgItem(IDC_CONTRACT)) keypadTarget_ = w->Handle();
}

void CTradeMainDlg::OnContractSelChange() {
  RefreshQuoteDisplay(true, true);
}

void CTradeMainDlg::OnContractKillFocus() {
  RefreshQuoteDisplay(false);
}

void CTradeMainDlg::OnPriceSetFocus() {
  if (ui::Window* w = GetDlgItem(IDC_PRICE)) keypadTarget_ = w->Handle();
}

void CTradeMainDlg::OnPriceChange() {
  // Typed, by the keypad or by keys.
  if (!settingPrice_) priceByTrader_ = true;
}

void CTradeMainDlg::SetPrice(const WString& text, bool byTrader) {
  settingPrice_ = true;
  SetDlgItemText(IDC_PRICE, text);
  settingPrice_ = false;
  priceByTrader_ = byTrader;
}

void CTradeMainDlg::OnLimitUpFocus() {
  SetPrice(GetDlgItemText(IDC_LIMIT_UP), true);
}

void CTradeMainDlg::OnLimitDownFocus() {
  SetPrice(GetDlgItemText(IDC_LIMIT_DOWN), true);
}

void CTradeMainDlg::OnQuantitySetFocus() {
  if (ui::Window* w = GetDlgItem(IDC_QUANTITY)) keypadTarget_ = w->Handle();
  auto* direction = Item<ui::ComboBox>(IDC_DIRECTION);
  auto* offset = Item<ui::ComboBox>(IDC_OFFSET);
  WString out;
  const int result = g_pTradeApi->QueryMaxVolume(ContractText(), direction ? direction->GetCurSel() : 0,
                                                 offset ? offset->GetCurSel() : 0, u"0", out);
  if (result < 1) return;
  SetDlgItemText(IDC_MAX_VOLUME, Decimal(ParseMaxVolume(RedecodeGbk(out))));
}

void CTradeMainDlg::OnDirectionChange() {
  auto* direction = Item<ui::ComboBox>(IDC_DIRECTION);
  if (!direction) return;
  const WString side = direction->GetLBText(direction->GetCurSel());
  WString price;
  if (side == kBuyText)
    price = GetDlgItemText(IDC_ASK);
  else if (side == kSellText)
    price = GetDlgItemText(IDC_BID);
  else
    return;
  // A negative price is no price to trade at.
  if (price.find(u'-') == WString::npos) SetPrice(price, false);
}

void CTradeMainDlg::RefreshQuoteDisplay(bool force, bool chosenFromList) {
  if (displayFlag_ && !force) {
    displayFlag_ = false;
    return;
  }
  for (int id : {IDC_BID, IDC_ASK, IDC_BID_VOLUME, IDC_ASK_VOLUME}) SetDlgItemText(id, u"0");
  const WString contract = ContractText();
  if (contract.size() < 4) return;
  WString limitUp = u"0", limitDown = u"0";
  {
    ui::WaitCursor wait;
    // A price set before the lookup was not set for this contract.
    priceByTrader_ = false;
    firstSnapshotDue_ = SelectQuoteContract(g_pExchangeCodes, codeTable_, contract, current_);
    if (firstSnapshotDue_) {
      SendMessage(WM_QUOTE_SUBSCRIBE, 0, 0);
      contracts_.GetContractLimits(contract, limitUp, limitDown);
    }
  }
  SetDlgItemText(IDC_LIMIT_UP, limitUp);
  SetDlgItemText(IDC_LIMIT_DOWN, limitDown);
  // Only a choice from the list stands for the loss of focus that follows;
  // a refresh of the link's own (after a sign-in) must not swallow the next
  // typed contract.
  displayFlag_ = chosenFromList;
}

void CTradeMainDlg::OnPlaceOrder() {
  status_.SetText(u"");
  const WString contract = ContractText();
  const WString quantity = GetDlgItemText(IDC_QUANTITY);
  const WString price = GetDlgItemText(IDC_PRICE);
  auto* direction = Item<ui::ComboBox>(IDC_DIRECTION);
  auto* offsetBox = Item<ui::ComboBox>(IDC_OFFSET);
  if (!direction || !offsetBox) return;
  const int offset = EffectiveOffset(offsetBox->GetCurSel(), FindExchangeOfCode(g_pExchangeCodes, contract));
  if (offset != offsetBox->GetCurSel()) offsetBox->SetCurSel(offset);
  const WString question = u"确认发送委托:" + contract + u"," + offsetBox->GetLBText(offsetBox->GetCurSel()) + u"," +
                           direction->GetLBText(direction->GetCurSel()) + u",手数:" + quantity + u",价格:" + price +
                           u"?";
  if (ui::MessageBox(this, question, kOrderQuestionTitle, ui::MB_YESNO) != ui::IDYES) return;
  WString out;
  int result = 0;
  {
    ui::WaitCursor wait;
    result = g_pTradeApi->SendOrder(contract, quantity, price, direction->GetCurSel(), offset, out);
  }
  // An order that got no answer at all may still have been taken: say so,
  // never an empty line.
  status_.SetText(result >= 0 ? RedecodeGbk(out) : FailureText(out, kOrderNoReplyText));
}

// ---------------------------------------------------------------------------
// Menu

void CTradeMainDlg::OnOrdersMenu() {
  COrderQueryDlg dialog(this);
  dialog.DoModal();
}

void CTradeMainDlg::OnFundsMenu() {
  CFundQueryDlg dialog(this);
  dialog.DoModal();
}

void CTradeMainDlg::OnDealsMenu() {
  CDealQueryDlg dialog(this);
  dialog.DoModal();
}

void CTradeMainDlg::OnClosePositionMenu() {
  int result = 0;
  {
    CPositionQueryDlg dialog(this);
    result = dialog.DoModal();
  }
  if (result == ui::IDOK) ApplyClosePosition();
}

void CTradeMainDlg::ApplyClosePosition() {
  SetContractText(g_strClosePosContract);
  // Through the contract field to the price: leaving the field looks the
  // new contract up.
  GotoDlgCtrl(IDC_CONTRACT);
  GotoDlgCtrl(IDC_PRICE);
  SetDlgItemText(IDC_QUANTITY, g_strClosePosQuantity);
  if (auto* offset = Item<ui::ComboBox>(IDC_OFFSET)) offset->SetCurSel(kClose);
  const std::optional<int> side = CloseDirection(g_strClosePosDirection);
  if (!side) {
    status_.SetText(kClosePositionError);
    return;
  }
  if (auto* direction = Item<ui::ComboBox>(IDC_DIRECTION)) direction->SetCurSel(*side);
}

void CTradeMainDlg::OnAboutMenu() {
  CTradeAboutDlg about(this);
  about.DoModal();
}

void CTradeMainDlg::OnExit() {
  comm_->OnExit();
  OnCancel();
}

void CTradeMainDlg::OnOK() {
  // With a running quote client the caption's OK hands it the screen and
  // keeps this program; without one it ends the program.
  if (comm_->OnOK()) return;
  OnCancel();
}

void CTradeMainDlg::OnCancel() {
  EndScreen();
  Dialog::OnOK();
}

void CTradeMainDlg::EndScreen() {
  if (ended_) return;
  ended_ = true;
  pacer_.Cancel();
  link_->CloseConn(quoteConn_);
  link_->Stop();
  WString out;
  g_pTradeApi->Logout(out);
  // Nothing is posted to the quote client from here.
  comm_->Close();
}

// ---------------------------------------------------------------------------
// Quote link

void CTradeMainDlg::ReadQuoteLogin() {
  session::LoginRecord record;
  session::LoadLoginRecord(DataPath(u"HQInfo.dat"), record);
  quoteExtra_ = platform::MultiByteToWide(platform::kCpAnsi, record.extraText);
  quoteUser_ = platform::MultiByteToWide(platform::kCpAnsi, record.userName);
  quotePassword_ = platform::MultiByteToWide(platform::kCpAnsi, record.password);
  quoteAddress_ = platform::MultiByteToWide(platform::kCpAnsi, record.serverAddress);
  quotePort_ = QuotePort(record.port);
}

void CTradeMainDlg::ConnectQuotes() {
  // A damaged port opens nothing, as a missing file does.
  if (!quotePort_) return;
  pacer_.AttemptStarted();
  // Refused at once (the server's port closed): retried like a failed attempt.
  if (link_->Connect(quoteAddress_, *quotePort_, Handle(), true, &quoteConn_).id == 0) pacer_.RetryLater();
}

ui::LResult CTradeMainDlg::OnQuoteData(ui::WParam w, ui::LParam l) {
  if (ended_ || w == 0 || l < 0) return 0;
  OnQuotePacket(reinterpret_cast<const uint8_t*>(w), static_cast<int>(l));
  return 0;
}

void CTradeMainDlg::OnQuotePacket(const uint8_t* body, int length) {
  const std::string_view bytes(reinterpret_cast<const char*>(body), static_cast<size_t>(length));
  switch (HandleQuotePacket(bytes, current_, quotes_)) {
    case QuotePacketAction::kRefreshSnapshot:
      // Told now, when it matched the contract: by the refresh, another
      // contract may have been looked up.
      PostMessage(WM_QUOTE_REFRESH, 0, std::exchange(firstSnapshotDue_, false) ? kFirstSnapshot : 0);
      return;
    case QuotePacketAction::kRefreshPushed:
      PostMessage(WM_QUOTE_REFRESH, 1, 0);
      return;
    case QuotePacketAction::kSignInRefused:
      // Wrong credentials stay wrong: no retry until the program restarts.
      pacer_.Cancel();
      link_->CloseConn(quoteConn_);
      return;
    case QuotePacketAction::kSignedIn:
      pacer_.SignedIn();
      OnQuoteSubscribe(0, 0);
      link_->SetKeepAlive(quoteConn_, true);
      SendMessage(WM_QUOTE_SUBSCRIBE, 0, 0);
      RefreshQuoteDisplay(true);
      return;
    case QuotePacketAction::kNone:
      return;
  }
}

ui::LResult CTradeMainDlg::OnQuoteSubscribe(ui::WParam w, ui::LParam) {
  if (ended_) return 0;
  if (w == 2) {
    // A reconnect the pacer announced; one cancelled meanwhile is dropped.
    if (!pacer_.Claim()) return 0;
    link_->CloseConn(quoteConn_);
    ConnectQuotes();
    return 0;
  }
  link_->SendSubscribe(quoteConn_, current_);
  return 0;
}

ui::LResult CTradeMainDlg::OnQuoteRefresh(ui::WParam w, ui::LParam l) {
  session::ColorRef color = 0;
  const auto text = [&](unsigned id, int32_t value) { return FormatTradeQuoteCell(id, value, 0, current_, color); };
  const WString bid = text(session::kColBid, quotes_.bid);
  const WString ask = text(session::kColAsk, quotes_.ask);
  SetDlgItemText(IDC_BID, bid);
  SetDlgItemText(IDC_ASK, ask);
  // A snapshot of a newly followed contract sets the price to trade at,
  // unless the trader set one for the contract before its first snapshot.
  if (w == 0 && !(l == kFirstSnapshot && priceByTrader_)) {
    auto* direction = Item<ui::ComboBox>(IDC_DIRECTION);
    const WString side = direction ? direction->GetLBText(direction->GetCurSel()) : WString();
    if (side == kBuyText)
      SetPrice(ask, false);
    else if (side == kSellText)
      SetPrice(bid, false);
  }
  SetDlgItemText(IDC_BID_VOLUME, text(session::kColBidVolume, quotes_.bidVolume));
  SetDlgItemText(IDC_ASK_VOLUME, text(session::kColAskVolume, quotes_.askVolume));
  return 0;
}

ui::LResult CTradeMainDlg::OnQuoteConnected(ui::WParam w, ui::LParam) {
  if (ended_) return 0;
  if (w == 0) {
    // The server may be restarting: try again after a growing pause, so that
    // the bid and ask become live again without a restart.
    pacer_.RetryLater();
    return 0;
  }
  link_->SendQuoteLogin(quoteExtra_, quoteUser_, quotePassword_, 0, clientValue_, quoteConn_);
  return 0;
}

ui::LResult CTradeMainDlg::OnQuoteClosed(ui::WParam, ui::LParam) {
  // Reopened after a pause (at least the pacer's first), without a limit: a
  // server that closes at once is not hammered.
  if (!ended_) pacer_.RetryLater();
  return 0;
}

}  // namespace trading
