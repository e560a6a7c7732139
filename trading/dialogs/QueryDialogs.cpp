/*
 * The order-entry screen's query dialogs, built on CQueryDlg. Each subclass binds its buttons in
 * the constructor and runs its query once from OnInitDialog. Queries go through Ask, which clears
 * the list, calls g_pTradeApi under a wait cursor and sorts the integer result. Below 0 is shown
 * through FailureText, 0 is shown re-decoded as GBK, and above 0 counts as success. FillFromTable
 * then turns a successful reply into list columns and rows, while funds use their own name-value
 * parse.
 */
#include "trading/dialogs/QueryDialogs.h"

#include <cstdio>

#include "platform/base/CodePage.h"
#include "platform/base/Time.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Screen.h"
#include "resources/OrlinthQueryResources.h"
#include "trading/ReplyText.h"
#include "trading/dialogs/TradeApp.h"

namespace trading {

namespace ui = platform::ui;

namespace {

constexpr int kTableColumnWidth = 60;
constexpr int kFundsColumnWidth = 100;

// Year, then month and day with two digits each.
WString DateText(const ui::Date& d) {
  // Room for any year the picker gives; month 3 and day 5 add "0305" after the year.
  char text[32];
  std::snprintf(text, sizeof text, "%u%02u%02u", static_cast<unsigned>(d.year), static_cast<unsigned>(d.month),
                static_cast<unsigned>(d.day));
  return platform::Utf8ToWide(text);
}

}  // namespace

CQueryDlg::CQueryDlg(int templateId, int listId, ui::Window* parent) : Dialog(templateId, parent), listId_(listId) {
  // The sideways layout's template is registered at a fixed offset from the upright template id.
  SetSidewaysTemplate(templateId + resources::kOrlinthSidewaysOffset);
}

bool CQueryDlg::OnInitDialog() {
  ShowMaximized();
  // Full-row selection lets a tap on any cell select the whole row that FirstSelected reports.
  if (ui::ListView* list = List()) list->SetExtendedStyle(list->GetExtendedStyle() | ui::LVS_EX_FULLROWSELECT);
  return true;
}

void CQueryDlg::SetStatus(const WString& text) {
  SetDlgItemText(IDC_QUERY_STATUS, text);
}

bool CQueryDlg::Ask(const std::function<int(WString&)>& query, WString& out) {
  ui::ListView* list = List();
  // Rows and columns go before the query, so a failed query leaves an empty list rather than stale
  // data.
  list->DeleteAllItems();
  while (list->GetColumnCount() > 0) list->DeleteColumn(0);
  int result = 0;
  {
    // The wait cursor ends with this scope, before the status is written.
    ui::WaitCursor wait;
    result = query(out);
  }
  if (result < 0) {
    SetStatus(FailureText(out));
    return false;
  }
  if (result == 0) {
    SetStatus(RedecodeGbk(out));
    return false;
  }
  return true;
}

void CQueryDlg::FillFromTable(const std::function<int(WString&)>& query, const WString& success) {
  WString out;
  if (!Ask(query, out)) return;
  SetStatus(success);
  // A successful reply is shown as the transport decoded it.
  const ReplyTable table = ParseReplyTable(out);
  ui::ListView* list = List();
  for (size_t c = 0; c < table.headers.size(); ++c)
    list->InsertColumn(static_cast<int>(c), table.headers[c], ui::LVCFMT_LEFT, kTableColumnWidth);
  for (const auto& row : table.rows) {
    // The first cell becomes the item and the rest become sub-items by column index.
    const int item = list->InsertItem(list->GetItemCount(), row[0]);
    for (size_t c = 1; c < row.size(); ++c) list->SetItemText(item, static_cast<int>(c), row[c]);
  }
}

int CQueryDlg::FirstSelected() const {
  return List()->GetNextSelected(-1);
}

WString CQueryDlg::Field(int row, int column) const {
  const ui::ListView* list = List();
  // Only the column is checked, so a short table yields empty texts for the columns it lacks.
  return column < list->GetColumnCount() ? list->GetItemText(row, column) : WString();
}

// --- orders ---

COrderQueryDlg::COrderQueryDlg(ui::Window* parent) : CQueryDlg(IDD_ORDER_QUERY, IDC_ORDER_LIST, parent) {
  OnControl(IDC_ORDER_REFRESH, ui::BN_CLICKED, &COrderQueryDlg::RefreshOrders);
  OnControl(IDC_ORDER_CANCEL, ui::BN_CLICKED, &COrderQueryDlg::OnCancelOrder);
  OnControl(IDC_ORDER_CLOSE, ui::BN_CLICKED, &COrderQueryDlg::OnClose);
}

bool COrderQueryDlg::OnInitDialog() {
  CQueryDlg::OnInitDialog();
  RefreshOrders();
  return true;
}

void COrderQueryDlg::RefreshOrders() {
  FillFromTable([](WString& out) { return g_pTradeApi->QueryOrders(out); }, kOrdersQueriedText);
}

void COrderQueryDlg::OnCancelOrder() {
  const int row = FirstSelected();
  if (row < 0) {
    ui::MessageBox(this, kNoOrderChosenText, u"提示", ui::MB_OK);
    return;
  }
  // The order number is the second column; a one-column table has none.
  const WString number = Field(row, 1);
  WString out;
  int result = 0;
  {
    ui::WaitCursor wait;
    // The order number goes in the seventh slot, the text that every dialect's cancellation line
    // includes.
    result = g_pTradeApi->CancelOrder({}, {}, {}, {}, {}, {}, number, {}, {}, {}, out);
  }
  // Unlike Ask, a result of 0 shows out as it stands, and only a success is re-decoded as GBK.
  SetStatus(result > 0 ? RedecodeGbk(out) : result < 0 ? FailureText(out) : out);
  // On success the refresh then replaces this status with its own, or with its failure.
  if (result > 0) RefreshOrders();
}

// --- funds ---

CFundQueryDlg::CFundQueryDlg(ui::Window* parent) : CQueryDlg(IDD_FUND_QUERY, IDC_FUND_LIST, parent) {
  OnControl(IDC_FUND_REFRESH, ui::BN_CLICKED, &CFundQueryDlg::QueryFunds);
}

bool CFundQueryDlg::OnInitDialog() {
  CQueryDlg::OnInitDialog();
  QueryFunds();
  return true;
}

void CFundQueryDlg::QueryFunds() {
  WString out;
  if (!Ask([](WString& o) { return g_pTradeApi->QueryFunds(o); }, out)) return;
  SetStatus(kFundsQueriedText);
  // Without a "|" after the first character the list stays empty.
  const auto items = ParseFundsReply(out);
  // An empty parse leaves the list without columns while the status still reports success.
  if (items.empty()) return;
  ui::ListView* list = List();
  list->InsertColumn(0, u"资金项目", ui::LVCFMT_LEFT, kFundsColumnWidth);
  list->InsertColumn(1, u"资金数量", ui::LVCFMT_LEFT, kFundsColumnWidth);
  for (const auto& [name, value] : items) {
    const int item = list->InsertItem(list->GetItemCount(), name);
    list->SetItemText(item, 1, value);
  }
}

// --- deals ---

CDealQueryDlg::CDealQueryDlg(ui::Window* parent) : CQueryDlg(IDD_DEAL_QUERY, IDC_DEAL_LIST, parent) {
  OnControl(IDC_DEAL_TODAY, ui::BN_CLICKED, &CDealQueryDlg::OnTodayDeals);
  OnControl(IDC_DEAL_HISTORY, ui::BN_CLICKED, &CDealQueryDlg::OnHistoryDeals);
}

bool CDealQueryDlg::OnInitDialog() {
  CQueryDlg::OnInitDialog();
  // The trader's today is the local date: near midnight the UTC date is
  // another day.
  const platform::LocalTime now = platform::LocalNow();
  // Both pickers start at today, so a history query made without changing them asks for today
  // alone.
  for (int id : {IDC_DEAL_START, IDC_DEAL_END})
    if (auto* picker = Item<ui::DateTimePicker>(id)) picker->SetDate({now.year, now.month, now.day});
  OnTodayDeals();
  return true;
}

void CDealQueryDlg::OnTodayDeals() {
  FillFromTable([](WString& out) { return g_pTradeApi->QueryTodayDeals(out); }, kDealsQueriedText);
}

void CDealQueryDlg::OnHistoryDeals() {
  const WString start = DateText(Item<ui::DateTimePicker>(IDC_DEAL_START)->GetDate());
  const WString end = DateText(Item<ui::DateTimePicker>(IDC_DEAL_END)->GetDate());
  // Capturing the dates by reference holds because FillFromTable runs the query before it returns.
  FillFromTable([&](WString& out) { return g_pTradeApi->QueryHistoryDeals(start, end, out); }, kDealsQueriedText);
}

// --- positions ---

CPositionQueryDlg::CPositionQueryDlg(ui::Window* parent) : CQueryDlg(IDD_POSITION_QUERY, IDC_POSITION_LIST, parent) {
  OnControl(IDC_POSITION_REFRESH, ui::BN_CLICKED, &CPositionQueryDlg::QueryPositions);
  OnControl(IDC_POSITION_CLOSE, ui::BN_CLICKED, &CPositionQueryDlg::OnClosePosition);
  OnControl(IDC_POSITION_QUIT, ui::BN_CLICKED, &CPositionQueryDlg::OnClose);
  OnNotify(IDC_POSITION_LIST, ui::NM_DBLCLK, &CPositionQueryDlg::OnListDoubleTap);
}

bool CPositionQueryDlg::OnInitDialog() {
  CQueryDlg::OnInitDialog();
  QueryPositions();
  return true;
}

void CPositionQueryDlg::QueryPositions() {
  FillFromTable([](WString& out) { return g_pTradeApi->QueryPositions(out); }, kPositionsQueriedText);
}

ui::LResult CPositionQueryDlg::OnListDoubleTap(const ui::ItemActivate&) {
  // A double tap on a row closes that position just as the close button does.
  OnClosePosition();
  return 0;
}

void CPositionQueryDlg::OnClosePosition() {
  const int row = FirstSelected();
  if (row < 0) {
    ui::MessageBox(this, kNoPositionChosenText, u"提示", ui::MB_OK);
    return;
  }
  // Contract, quantity and direction; a table with fewer columns hands back
  // empty texts for the ones it lacks.
  g_strClosePosContract = Field(row, 2);
  g_strClosePosQuantity = Field(row, 6);
  g_strClosePosDirection = Field(row, 3);
  // OK is the opener's cue that the three globals hold the chosen position.
  EndDialog(ui::IDOK);
}

}  // namespace trading
