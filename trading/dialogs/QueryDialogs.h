#pragma once
// The four query dialogs of the order-entry screen's menu: orders, funds,
// deals and positions. Each asks the trading server through g_pTradeApi when
// it opens and on its refresh button, and shows the reply in a list view;
// the orders dialog cancels an order, the positions dialog hands a position
// back for closing (in g_strClosePosContract, g_strClosePosQuantity and
// g_strClosePosDirection) and then ends with OK. Every other way out ends
// with Cancel.
//
// Everything runs on the user-interface thread; each request blocks it
// behind the wait cursor for one exchange, which the transport's time-outs
// bound.
#include <functional>

#include "platform/base/Strings.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListView.h"

namespace trading {

enum QueryDialogIds : int {
  IDD_POSITION_QUERY = 129,
  IDD_FUND_QUERY = 130,
  IDD_ORDER_QUERY = 132,
  IDD_DEAL_QUERY = 133,
  IDC_QUERY_STATUS = 1000,  // every dialog's read-only status edit

  IDC_ORDER_LIST = 1022,
  IDC_ORDER_REFRESH = 1020,
  IDC_ORDER_CANCEL = 1025,
  IDC_ORDER_CLOSE = 1019,

  IDC_FUND_LIST = 1018,
  IDC_FUND_REFRESH = 1019,

  IDC_DEAL_LIST = 1021,
  IDC_DEAL_START = 1024,
  IDC_DEAL_END = 1101,
  IDC_DEAL_TODAY = 1020,
  IDC_DEAL_HISTORY = 1019,

  IDC_POSITION_LIST = 1015,
  IDC_POSITION_REFRESH = 1019,
  IDC_POSITION_CLOSE = 1026,
  IDC_POSITION_QUIT = 1020,
};

inline constexpr char16_t kOrdersQueriedText[] = u"查委托成功!";
inline constexpr char16_t kFundsQueriedText[] = u"查资金成功.";
inline constexpr char16_t kDealsQueriedText[] = u"查成交成功.";
inline constexpr char16_t kPositionsQueriedText[] = u"查询持仓成功.";
inline constexpr char16_t kNoOrderChosenText[] = u"您没有选择要撤销的委托，请选择";
inline constexpr char16_t kNoPositionChosenText[] = u"您没有选择要平的持仓，请选择";

// What the query dialogs share: the list, the status edit, the ways out and
// the filling of the list from a reply table.
class CQueryDlg : public platform::ui::Dialog {
 public:
  CQueryDlg(int templateId, int listId, platform::ui::Window* parent);

  platform::ui::ListView* List() const { return Item<platform::ui::ListView>(listId_); }

 protected:
  bool OnInitDialog() override;
  // Enter and the caption's OK leave like the close button.
  void OnOK() override { EndDialog(platform::ui::IDCANCEL); }
  void OnCancel() override { EndDialog(platform::ui::IDCANCEL); }
  void OnClose() { EndDialog(platform::ui::IDCANCEL); }

  void SetStatus(const platform::WString& text);
  // Empties the list and asks the server under the wait cursor. A failure
  // (below 1) is shown in the status edit: a refusal re-decoded as GBK, a
  // transport failure as it stands, no reply at all as such. True on
  // success, with the reply in out.
  bool Ask(const std::function<int(platform::WString&)>& query, platform::WString& out);
  // Ask, then the reply as a table: the status says `success`, one column
  // per header field and one list row per row of the table.
  void FillFromTable(const std::function<int(platform::WString&)>& query, const platform::WString& success);
  // The first selected row, -1 when none is.
  int FirstSelected() const;
  // A row's text in `column`; a column the list lacks reads as empty.
  platform::WString Field(int row, int column) const;

 private:
  int listId_;
};

class COrderQueryDlg : public CQueryDlg {
 public:
  explicit COrderQueryDlg(platform::ui::Window* parent = nullptr);

  void RefreshOrders();
  void OnCancelOrder();

 protected:
  bool OnInitDialog() override;
};

class CFundQueryDlg : public CQueryDlg {
 public:
  explicit CFundQueryDlg(platform::ui::Window* parent = nullptr);

  void QueryFunds();

 protected:
  bool OnInitDialog() override;
};

class CDealQueryDlg : public CQueryDlg {
 public:
  explicit CDealQueryDlg(platform::ui::Window* parent = nullptr);

  void OnTodayDeals();
  void OnHistoryDeals();

 protected:
  bool OnInitDialog() override;
};

class CPositionQueryDlg : public CQueryDlg {
 public:
  explicit CPositionQueryDlg(platform::ui::Window* parent = nullptr);

  void QueryPositions();
  void OnClosePosition();

 protected:
  bool OnInitDialog() override;

 private:
  platform::ui::LResult OnListDoubleTap(const platform::ui::ItemActivate&);
};

}  // namespace trading
