// The four query dialogs in this process against the trading test server:
// what they ask, what they show from real and crafted replies, refusals and
// silence, cancelling an order, the deal dates, and the position handed back
// for closing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TradingServerProcess.h"
#include "platform/base/CodePage.h"
#include "platform/base/Time.h"
#include "platform/gfx/Image.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Input.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "resources/OrlinthQueryResources.h"
#include "tests/common/UiSteps.h"
#include "tests/trading/dialogs/OtherDayZone.h"
#include "trading/ReplyText.h"
#include "trading/TradeApiC.h"
#include "trading/dialogs/QueryDialogs.h"
#include "trading/dialogs/TradeApp.h"

namespace trading {
namespace {

using namespace platform::ui;
using platform::Rect;
using platform::WString;
using testsupport::Step;
using Rows = std::vector<std::vector<WString>>;

// A kind of query dialog: how to make one, the request code of its query and
// the status of a successful one.
struct Kind {
  // `name` labels traces and picture files, and `code` is the request code that Raw and Fault
  // target.
  const char* name;
  const char* code;
  std::function<std::unique_ptr<CQueryDlg>()> make;
  const char16_t* success;
  // The control id that leaves the dialog from its own close button.
  int closeId;
};
const Kind kOrders{"orders", "11", [] { return std::make_unique<COrderQueryDlg>(); }, kOrdersQueriedText,
                   IDC_ORDER_CLOSE};
const Kind kFunds{"funds", "14", [] { return std::make_unique<CFundQueryDlg>(); }, kFundsQueriedText, IDCANCEL};
const Kind kDeals{"deals", "12", [] { return std::make_unique<CDealQueryDlg>(); }, kDealsQueriedText, IDCANCEL};
const Kind kPositions{"positions", "13", [] { return std::make_unique<CPositionQueryDlg>(); }, kPositionsQueriedText,
                      IDC_POSITION_QUIT};
// All four dialogs; funds are missing from kTableKinds because their reply pairs names with values
// instead of rows.
const Kind* const kAllKinds[] = {&kOrders, &kFunds, &kDeals, &kPositions};
const Kind* const kTableKinds[] = {&kOrders, &kDeals, &kPositions};

class QueryDialogs : public ::testing::Test {
 protected:
  // The dialogs take their connection from the global g_pTradeApi. The three close-position
  // globals are preset to "unchanged" so a test can tell whether a dialog wrote them.
  void SetUp() override {
    SetScreenSize(240, 320);
    resources::RegisterOrlinthQueryResources();
    ASSERT_TRUE(server.Start());
    api.SetServer(u"127.0.0.1", server.Port());
    api.SetAccount(u"8001", u"111111");
    api.SetTimeouts(5000, 5000);
    g_pTradeApi = &api;
    g_strClosePosContract = g_strClosePosQuantity = g_strClosePosDirection = u"unchanged";
  }
  // The screen size is restored because the layout test rotates the screen.
  void TearDown() override {
    g_pTradeApi = nullptr;
    SetScreenSize(240, 320);
  }

  // Runs the dialog modally through the steps; returns how it ended. After
  // a failed step whatever box is up is answered and the dialog ended.
  int Run(Dialog& dialog, std::vector<Step> steps) {
    // A first step waits until the dialog is shown, so the caller's first step runs against a live
    // window.
    steps.insert(steps.begin(), Step{"dialog shown", [&] { return dialog.Handle() != 0 && dialog.IsVisible(); }});
    testsupport::Stepper stepper(std::move(steps), [](const std::string& why) { ADD_FAILURE() << why; });
    // On a failed step, up to five foreground windows other than the dialog are answered with
    // IDOK. The dialog is then ended with -2, which no test expects.
    stepper.abort = [&] {
      for (int i = 0; i < 5; ++i)
        if (Window* w = Foreground(); w && w != &dialog) testsupport::Answer(*w, IDOK);
      dialog.EndDialog(-2);
    };
    stepper.Start();
    // DoModal blocks here, and the steps run from the dialog's own message loop.
    const int result = dialog.DoModal();
    EXPECT_TRUE(stepper.Finished()) << "the dialog ended before its steps";
    return result;
  }

  // The next request of `code` gets these bytes (UTF-8 here, GBK on the wire).
  void Raw(const std::string& code, const std::string& utf8) {
    // The server receives the reply as hex of its GBK bytes; only the first two characters of its
    // answer, "OK", are checked.
    const std::string gbk = platform::WideToGbkBytes(platform::Utf8ToWide(utf8));
    ASSERT_EQ(server.Command("fault code " + code + " raw " + testing_support::ToHex(gbk)).substr(0, 2), "OK");
  }
  void Fault(const std::string& code, const std::string& what) {
    ASSERT_EQ(server.Command("fault code " + code + " " + what).substr(0, 2), "OK");
  }
  // The request lines so far, as UTF-8.
  std::vector<std::string> Requests() {
    std::vector<std::string> lines;
    // Requests come logged as GBK bytes and are decoded so they compare with UTF-8 literals.
    for (const auto& r : server.Requests()) lines.push_back(platform::WideToUtf8(platform::GbkBytesToWide(r)));
    return lines;
  }

  static Window* Foreground() { return FromHandle(GetForegroundWindow()); }
  // The message box in front, when its caption and text are these.
  static Window* BoxSaying(const WString& caption, const WString& text) {
    Window* w = Foreground();
    // Both the caption and the box text must match; otherwise the result is nullptr, even when a
    // box is up.
    return w && w->Text() == caption && testsupport::BoxText(*w) == text ? w : nullptr;
  }
  static WString Status(const CQueryDlg& d) { return d.GetDlgItemText(IDC_QUERY_STATUS); }
  static std::vector<WString> Headers(const CQueryDlg& d) {
    std::vector<WString> h;
    // Headers come from the list's columns, so a dialog showing no table yields an empty vector.
    for (int c = 0; c < d.List()->GetColumnCount(); ++c) h.push_back(d.List()->GetColumnText(c));
    return h;
  }
  static Rows ListRows(const CQueryDlg& d) {
    Rows rows;
    const ListView& l = *d.List();
    // Rows are read cell by cell over the current column count, giving the grid as the list holds
    // it.
    for (int r = 0; r < l.GetItemCount(); ++r) {
      rows.emplace_back();
      for (int c = 0; c < l.GetColumnCount(); ++c) rows.back().push_back(l.GetItemText(r, c));
    }
    return rows;
  }
  static void Click(Dialog& d, int id) {
    // The click is posted, not sent, so it takes effect after this step returns; the following
    // steps wait for its result.
    PostMessage(d.Handle(), WM_COMMAND, MakeWParam(static_cast<unsigned>(id), BN_CLICKED), 0);
  }
  // A tap (or double tap) in the middle of a list row.
  static void TapRow(const CQueryDlg& d, int row, bool doubleTap) {
    Rect r;
    ASSERT_TRUE(d.List()->GetItemRect(row, r, LVIR_BOUNDS));
    // The tap lands 20 pixels in from the row's left edge, halfway down, which falls within the
    // row's first column.
    TapWindow(*d.List(), {r.left + 20, (r.top + r.bottom) / 2}, doubleTap);
  }

  static Step Do(const std::string& name, std::function<void()> fn) {
    // The action always counts as done, so a Do step never waits.
    return {name, [fn] {
              fn();
              return true;
            }};
  }

  testing_support::TradingServerProcess server;
  CTradeApiC api;
};

// The refusal of a query, as the test server words it.
std::string Refusal(const std::string& code) {
  // Tests compare the status against this text exactly, code prefix included.
  return code + "|查询失败:系统维护中";
}

TEST_F(QueryDialogs, EachOpensWithItsQueryAndShowsTheServersTable) {
  struct Case {
    const Kind* kind;
    const char* request;
    std::vector<WString> headers;
    size_t rows;
  };
  // Each case gives the exact request line, the column headers and how many rows the test server's
  // reply yields.
  const Case cases[] = {
      {&kOrders,
       "11|8001|4|\r\n",
       {u"委托时间", u"委托号", u"合约", u"买卖", u"开平", u"委托价", u"委托量", u"状态"},
       2},
      {&kFunds, "14|2|8001\r\n", {u"资金项目", u"资金数量"}, 4},
      {&kDeals, "12|8001|0\r\n", {u"成交时间", u"成交号", u"合约", u"买卖", u"开平", u"成交价", u"成交量"}, 1},
      {&kPositions,
       "13|8001|\r\n",
       {u"账号", u"序号", u"合约", u"买卖", u"持仓均价", u"今仓", u"持仓量", u"浮动盈亏"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind->name);
    // "clear" empties the request log, so the check below sees only this dialog's opening query.
    server.Command("clear");
    auto d = c.kind->make();
    const int result = Run(*d, {Do("shown",
                                   [&] {
                                     EXPECT_EQ(Status(*d), c.kind->success);
                                     EXPECT_EQ(Headers(*d), c.headers);
                                     EXPECT_EQ(ListRows(*d).size(), c.rows);
                                     // Opening the dialog sends exactly one request, its query.
                                     EXPECT_EQ(Requests(), std::vector<std::string>{c.request});
                                     EXPECT_TRUE(d->List()->GetExtendedStyle() & LVS_EX_FULLROWSELECT);
                                     EXPECT_EQ(d->Text(), u"Dialog");
                                     // Refresh asks again (funds and positions: 1019,
                                     // orders: 1020, deals: today's deals 1020).
                                     Click(*d, c.kind == &kOrders || c.kind == &kDeals ? 1020 : 1019);
                                   }),
                                {"asked again", [&] { return Requests().size() == 2; }},
                                Do("close", [&] {
                                  // The refresh sends the same request line, and the row count is
                                  // unchanged.
                                  EXPECT_EQ(Requests()[1], c.request);
                                  EXPECT_EQ(ListRows(*d).size(), c.rows);
                                  Click(*d, c.kind->closeId);
                                })});
    // Leaving by the close button ends the dialog with IDCANCEL.
    EXPECT_EQ(result, IDCANCEL);
  }
}

TEST_F(QueryDialogs, TablesShowRowsOfTheHeadersLengthOnly) {
  // A header of 5; rows of 5, 4 and 7 fields; a trailing "|".
  const std::string table = "h1;h2;h3;h4;h5|a1;a2;a3;a4;a5|b1;b2;b3;b4|c1;c2;c3;c4;c5;c6;c7|";
  // The history query passes only with "成交价" in the reply.
  const std::string history = "成交价;h2;h3;h4;h5|a1;a2;a3;a4;a5|b1;b2;b3;b4|c1;c2;c3;c4;c5;c6;c7|";
  // The 4-field row is dropped, the 7-field row is cut to 5 cells, and the trailing "|" adds no
  // row, leaving these two rows.
  const Rows want = {{u"a1", u"a2", u"a3", u"a4", u"a5"}, {u"c1", u"c2", u"c3", u"c4", u"c5"}};
  for (const Kind* kind : kTableKinds) {
    SCOPED_TRACE(kind->name);
    // The reply is the request code, a "|", then the table.
    Raw(kind->code, std::string(kind->code) + "|" + table);
    auto d = kind->make();
    std::vector<Step> steps{Do("crafted", [&] {
      EXPECT_EQ(Status(*d), kind->success);
      EXPECT_EQ(Headers(*d), (std::vector<WString>{u"h1", u"h2", u"h3", u"h4", u"h5"}));
      // Each of the five columns is 60 wide.
      for (int c = 0; c < 5; ++c) EXPECT_EQ(d->List()->GetColumnWidth(c), 60);
      EXPECT_EQ(ListRows(*d), want);
    })};
    if (kind == &kDeals) {
      steps.push_back(Do("history", [&] {
        // The history query has its own code, 120; the wait below holds until the header's first
        // column reads that text.
        Raw("120", "120|" + history);
        Click(*d, IDC_DEAL_HISTORY);
      }));
      steps.push_back({"history shown", [&] { return Headers(*d).size() == 5 && Headers(*d)[0] == u"成交价"; }});
      steps.push_back(Do("history rows", [&] { EXPECT_EQ(ListRows(*d), want); }));
    }
    steps.push_back(Do("close", [&] { Click(*d, kind->closeId); }));
    EXPECT_EQ(Run(*d, std::move(steps)), IDCANCEL);
  }
}

TEST_F(QueryDialogs, FundsPairNamesWithValuesAndNeedTheSeparator) {
  struct Case {
    const char* reply;
    Rows rows;
    int columns;
  };
  // Names go before the "|" and values after, split on ";". Four names and three values give three
  // rows, so extra names are dropped.
  const Case cases[] = {
      {"14|余额;可用;冻结;权益|100.00;90.00;10.00",
       {{u"余额", u"100.00"}, {u"可用", u"90.00"}, {u"冻结", u"10.00"}},
       2},
      {"14|余额;可用;冻结;权益", {}, 0},  // no "|" after the status: an empty list
      {"14||100.00", {}, 0},              // a "|" only at the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    Raw("14", c.reply);
    CFundQueryDlg d;
    EXPECT_EQ(Run(d, {Do("shown",
                         [&] {
                           EXPECT_EQ(Status(d), kFundsQueriedText);
                           EXPECT_EQ(ListRows(d), c.rows);
                           ASSERT_EQ(d.List()->GetColumnCount(), c.columns);
                           // Two columns, each 100 wide, when there are any columns at all.
                           for (int i = 0; i < c.columns; ++i) EXPECT_EQ(d.List()->GetColumnWidth(i), 100);
                           Click(d, IDCANCEL);
                         })}),
              IDCANCEL);
  }
}

TEST_F(QueryDialogs, RefusalAndSilenceAreSaidInTheStatusAndLeaveTheListEmpty) {
  for (const Kind* kind : kAllKinds) {
    SCOPED_TRACE(kind->name);
    // "refuse" makes the server answer this dialog's code with the refusal text.
    Fault(kind->code, "refuse");
    auto d = kind->make();
    EXPECT_EQ(Run(*d, {Do("refused",
                          [&] {
                            EXPECT_EQ(Status(*d), platform::Utf8ToWide(Refusal(kind->code)));
                            EXPECT_EQ(d->List()->GetColumnCount(), 0);
                            EXPECT_EQ(d->List()->GetItemCount(), 0);
                            // A reply fills the list, then silence empties it again.
                            server.Command("reset");
                            Click(*d, kind == &kOrders || kind == &kDeals ? 1020 : 1019);
                          }),
                       {"filled", [&] { return d->List()->GetColumnCount() > 0; }},
                       Do("silent",
                          [&] {
                            // "close" makes the server drop the connection without a reply to the
                            // next request of this code.
                            Fault(kind->code, "close");
                            Click(*d, kind == &kOrders || kind == &kDeals ? 1020 : 1019);
                          }),
                       {"no reply said", [&] { return Status(*d) == kNoReplyText; }},
                       Do("close",
                          [&] {
                            // Silence also empties the list that the real reply had filled.
                            EXPECT_EQ(d->List()->GetColumnCount(), 0);
                            EXPECT_EQ(d->List()->GetItemCount(), 0);
                            Click(*d, kind->closeId);
                          })}),
              IDCANCEL);
    // The fault is removed so the next kind opens against a plain server.
    server.Command("reset");
  }
}

TEST_F(QueryDialogs, ANetworkFailureShowsTheTransportsText) {
  // RefusingPort gives a port on which connections are refused; a port of 0 means none could be
  // set up.
  const testsupport::RefusingPort refusing;
  ASSERT_NE(refusing.Port(), 0);
  api.SetServer(u"127.0.0.1", refusing.Port());
  for (const Kind* kind : kAllKinds) {
    SCOPED_TRACE(kind->name);
    auto d = kind->make();
    EXPECT_EQ(Run(*d, {Do("failed",
                          [&] {
                            // The status begins with the transport's connection-failure prefix;
                            // the rest is the transport's own error text.
                            EXPECT_EQ(Status(*d).rfind(u"连接失败:", 0), 0u) << platform::WideToUtf8(Status(*d));
                            EXPECT_EQ(d->List()->GetColumnCount(), 0);
                            Click(*d, kind->closeId);
                          })}),
              IDCANCEL);
  }
}

TEST_F(QueryDialogs, EveryWayOutButClosingAPositionEndsWithCancel) {
  for (const Kind* kind : kAllKinds) {
    // Every kind is left by its own close button, IDOK and IDCANCEL in turn.
    for (int id : {kind->closeId, IDOK, IDCANCEL}) {
      SCOPED_TRACE(std::string(kind->name) + " " + std::to_string(id));
      auto d = kind->make();
      EXPECT_EQ(Run(*d, {Do("leave", [&] { Click(*d, id); })}), IDCANCEL);
    }
  }
  // None of these exits writes the close-position globals.
  EXPECT_EQ(g_strClosePosContract, u"unchanged");
}

TEST_F(QueryDialogs, CancellingWithoutASelectionShowsTheBoxAndSendsNothing) {
  COrderQueryDlg d;
  EXPECT_EQ(Run(d, {Do("cancel", [&] { Click(d, IDC_ORDER_CANCEL); }),
                    {"box", [&] { return BoxSaying(u"提示", kNoOrderChosenText) != nullptr; }},
                    Do("answer", [&] { testsupport::Answer(*Foreground(), IDOK); }),
                    {"back", [&] { return Foreground() == &d; }},
                    Do("close",
                       [&] {
                         // The cancel with no row selected sent nothing; only the opening query is
                         // logged.
                         EXPECT_EQ(Requests(), std::vector<std::string>{"11|8001|4|\r\n"});
                         EXPECT_EQ(ListRows(d).size(), 2u);
                         Click(d, IDC_ORDER_CLOSE);
                       })}),
            IDCANCEL);
}

TEST_F(QueryDialogs, OnlyASuccessfulCancelRefreshesTheOrders) {
  // The test server's second order is open, its first already filled.
  COrderQueryDlg d;
  // Column 7, the eighth header, holds each order's state.
  auto state = [&](int row) { return d.List()->GetItemText(row, 7); };
  EXPECT_EQ(Run(d, {Do("filled order", [&] { TapRow(d, 0, false); }),
                    {"selected", [&] { return d.List()->GetNextSelected(-1) == 0; }},
                    Do("cancel it", [&] { Click(d, IDC_ORDER_CANCEL); }),
                    {"refused", [&] { return Requests().size() == 2; }},
                    Do("open order",
                       [&] {
                         // The cancel request carries the order number of row 0, 1, in its last
                         // field.
                         EXPECT_EQ(Requests()[1], "2||||||||1\r\n");
                         // The refusal text stays in the status, and no new query is sent, so row
                         // 0's state is unchanged.
                         EXPECT_EQ(Status(d), u"撤单失败:委托已成交");
                         EXPECT_EQ(state(0), u"已成交");
                         TapRow(d, 1, false);
                         Click(d, IDC_ORDER_CANCEL);
                       }),
                    {"refreshed", [&] { return Requests().size() == 4; }},
                    Do("silent",
                       [&] {
                         EXPECT_EQ(Requests()[2], "2||||||||2\r\n");
                         // The new query replaced the status with the query's success text and
                         // shows order 2 as cancelled.
                         EXPECT_EQ(Requests()[3], "11|8001|4|\r\n");
                         EXPECT_EQ(Status(d), kOrdersQueriedText);
                         EXPECT_EQ(state(1), u"已撤单");
                         // The server is told to drop the next cancel without a reply.
                         Fault("2", "close");
                         TapRow(d, 1, false);
                         Click(d, IDC_ORDER_CANCEL);
                       }),
                    {"no reply", [&] { return Requests().size() == 5; }},
                    Do("close",
                       [&] {
                         EXPECT_EQ(Status(d), kNoReplyText);
                         Click(d, IDC_ORDER_CLOSE);
                       })}),
            IDCANCEL);
}

TEST_F(QueryDialogs, AOneColumnTableCancelsWithAnEmptyOrderNumber) {
  // A table whose only column is the order number, with one row holding 7.
  Raw("11", "11|委托号|7");
  COrderQueryDlg d;
  EXPECT_EQ(Run(d, {Do("select",
                       [&] {
                         EXPECT_EQ(ListRows(d), (Rows{{u"7"}}));
                         TapRow(d, 0, false);
                         Click(d, IDC_ORDER_CANCEL);
                       }),
                    {"sent", [&] { return Requests().size() == 2; }},
                    Do("close",
                       [&] {
                         // The order number field of the cancel request is empty, although the row
                         // shows 7.
                         EXPECT_EQ(Requests()[1], "2||||||||\r\n");
                         EXPECT_EQ(Status(d), u"撤单失败:委托号错误");
                         Click(d, IDC_ORDER_CLOSE);
                       })}),
            IDCANCEL);
}

// Sets TZ so that the local date is another day than the UTC date, at local
// noon; restores it at the end.
class OtherDayZone {
 public:
  OtherDayZone() {
    // getenv returning null means TZ was unset; old_ stays empty and the destructor unsets TZ
    // again.
    if (const char* tz = std::getenv("TZ")) old_ = tz;
    ::setenv("TZ", orlinthtest::OtherDayTz().c_str(), 1);
    ::tzset();
  }
  ~OtherDayZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  // old_ is empty when TZ was unset before, and otherwise holds its earlier value.
  std::optional<std::string> old_;
};

TEST_F(QueryDialogs, DealPickersStartAtTheLocalDateAndHistorySendsBothDates) {
  OtherDayZone zone;
  const platform::LocalTime local = platform::LocalNow();
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  // The local and UTC dates differ, so a picker that started at the UTC date would fail the checks
  // below.
  ASSERT_NE(local.day, utc.tm_mday);
  const Date today{local.year, local.month, local.day};
  CDealQueryDlg d;
  auto picker = [&](int id) { return d.Item<DateTimePicker>(id); };
  const std::string year = std::to_string(local.year);
  EXPECT_EQ(Run(d, {Do("opened",
                       [&] {
                         // Both pickers start at the local date.
                         EXPECT_EQ(picker(IDC_DEAL_START)->GetDate(), today);
                         EXPECT_EQ(picker(IDC_DEAL_END)->GetDate(), today);
                         // Opening sends only today's deals query, code 12.
                         EXPECT_EQ(Requests(), std::vector<std::string>{"12|8001|0\r\n"});
                         picker(IDC_DEAL_START)->SetDate({local.year, 5, 1});
                         picker(IDC_DEAL_END)->SetDate({local.year, 5, 10});
                         Click(d, IDC_DEAL_HISTORY);
                       }),
                    {"history", [&] { return Requests().size() == 2; }},
                    Do("april 2008",
                       [&] {
                         // The history request carries the start date and then the end date as
                         // year, month and day digits.
                         EXPECT_EQ(Requests()[1], "120|8001|400|" + year + "0501|" + year + "0510|\r\n");
                         EXPECT_EQ(Status(d), kDealsQueriedText);
                         // The test server has no deals in May of this year, so the success status
                         // comes with an empty list.
                         EXPECT_TRUE(ListRows(d).empty());
                         // The test server's history lies in April 2008. The
                         // dates are not checked against each other.
                         picker(IDC_DEAL_START)->SetDate({2008, 4, 1});
                         picker(IDC_DEAL_END)->SetDate({2008, 4, 30});
                         Click(d, IDC_DEAL_HISTORY);
                       }),
                    {"history of april", [&] { return Requests().size() == 3; }},
                    Do("reversed",
                       [&] {
                         EXPECT_EQ(Requests()[2], "120|8001|400|20080401|20080430|\r\n");
                         // Six deals fall between 1 and 30 April 2008.
                         EXPECT_EQ(ListRows(d).size(), 6u);
                         picker(IDC_DEAL_START)->SetDate({2008, 4, 30});
                         picker(IDC_DEAL_END)->SetDate({2008, 4, 1});
                         Click(d, IDC_DEAL_HISTORY);
                       }),
                    {"reversed sent", [&] { return Requests().size() == 4; }},
                    Do("close",
                       [&] {
                         // The reversed dates are sent as set, start first, and the server refuses
                         // them.
                         EXPECT_EQ(Requests()[3], "120|8001|400|20080430|20080401|\r\n");
                         // The server's refusal holds no "成交价": shown as it came.
                         EXPECT_EQ(Status(d), u"120|查询失败:日期错误");
                         EXPECT_TRUE(ListRows(d).empty());
                         Click(d, IDCANCEL);
                       })}),
            IDCANCEL);
}

TEST_F(QueryDialogs, ClosingWithoutASelectionShowsTheBoxAndKeepsTheDialog) {
  CPositionQueryDlg d;
  EXPECT_EQ(Run(d, {Do("close position", [&] { Click(d, IDC_POSITION_CLOSE); }),
                    {"box", [&] { return BoxSaying(u"提示", kNoPositionChosenText) != nullptr; }},
                    Do("answer", [&] { testsupport::Answer(*Foreground(), IDOK); }),
                    {"back", [&] { return Foreground() == &d; }},
                    Do("quit", [&] { Click(d, IDC_POSITION_QUIT); })}),
            IDCANCEL);
  // A box for a missing selection leaves the close-position globals as they were.
  EXPECT_EQ(g_strClosePosContract, u"unchanged");
}

TEST_F(QueryDialogs, AChosenPositionIsHandedBackByTheButtonOrADoubleTap) {
  // Directions buy, sell and neither; field 2 the contract, 3 the
  // direction, 6 the quantity.
  const std::string reply =
      "13|账号;序号;合约;买卖;持仓均价;今仓;持仓量|8001;1;cu0805;买;100;1;3|8001;2;a0805;卖;200;2;4|"
      "8001;3;m0805;锁定;300;0;5";
  // The values one row must hand back; each is compared with a global after the dialog ends.
  struct Hand {
    const char16_t* contract;
    const char16_t* quantity;
    const char16_t* direction;
  };
  const Hand hands[] = {{u"cu0805", u"3", u"买"}, {u"a0805", u"4", u"卖"}, {u"m0805", u"5", u"锁定"}};
  for (bool doubleTap : {false, true}) {
    for (int row = 0; row < 3; ++row) {
      SCOPED_TRACE((doubleTap ? "double tap on row " : "button on row ") + std::to_string(row));
      // Each run gets a fresh copy of the reply and fresh "unchanged" globals.
      Raw("13", reply);
      g_strClosePosContract = g_strClosePosQuantity = g_strClosePosDirection = u"unchanged";
      CPositionQueryDlg d;
      // A double tap hands the row back at once and ends the dialog; a single tap only selects it,
      // and the button then closes the position.
      std::vector<Step> steps{Do("choose", [&] { TapRow(d, row, doubleTap); })};
      if (!doubleTap) {
        steps.push_back({"selected", [&] { return d.List()->GetNextSelected(-1) == row; }});
        steps.push_back(Do("close position", [&] { Click(d, IDC_POSITION_CLOSE); }));
      }
      // Handing back a position is the one exit that ends with IDOK.
      EXPECT_EQ(Run(d, std::move(steps)), IDOK);
      EXPECT_EQ(g_strClosePosContract, hands[row].contract);
      EXPECT_EQ(g_strClosePosQuantity, hands[row].quantity);
      // A direction that is neither buy nor sell is handed back as shown.
      EXPECT_EQ(g_strClosePosDirection, hands[row].direction);
    }
  }
}

TEST_F(QueryDialogs, APositionTableOfFewerThanSevenColumnsHandsBackAnEmptyQuantity) {
  // The header has four columns, so the seven-field row is cut to four cells, and field 6, the
  // quantity, is gone.
  Raw("13", "13|账号;序号;合约;买卖|8001;1;cu0805;买;100;1;3");
  CPositionQueryDlg d;
  EXPECT_EQ(Run(d, {Do("choose", [&] { TapRow(d, 0, true); })}), IDOK);
  EXPECT_EQ(g_strClosePosContract, u"cu0805");
  EXPECT_EQ(g_strClosePosDirection, u"买");
  // The missing quantity is handed back as an empty string.
  EXPECT_EQ(g_strClosePosQuantity, u"");
}

// Every control within the dialog and clear of the others, both ways up; a
// picture of each for people to look at.
TEST_F(QueryDialogs, ControlsFitBothScreensAndArePictured) {
  // A control id the dialog lacks gives a null GetDlgItem and is skipped.
  auto checkLayout = [](const CQueryDlg& d, const std::string& what) {
    const Rect client = d.ClientRect();
    std::vector<const Window*> controls;
    for (int id : {1000, 1015, 1018, 1019, 1020, 1021, 1022, 1024, 1025, 1026, 1101, 1221, 1222, 2})
      if (const Window* w = d.GetDlgItem(id)) controls.push_back(w);
    for (size_t i = 0; i < controls.size(); ++i) {
      const Rect r = controls[i]->WindowRect();
      // Each listed control must lie within the client area.
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
          << what << " control " << controls[i]->Id();
      for (size_t j = i + 1; j < controls.size(); ++j) {
        const Rect o = controls[j]->WindowRect();
        // Two rects are apart when one lies fully beside or fully above the other; shared edges
        // count as apart.
        const bool apart = r.right <= o.left || o.right <= r.left || r.bottom <= o.top || o.bottom <= r.top;
        EXPECT_TRUE(apart) << what << " controls " << controls[i]->Id() << " and " << controls[j]->Id();
      }
    }
    // The list takes what is left below the status.
    const Rect status = d.GetDlgItem(IDC_QUERY_STATUS)->WindowRect();
    const Rect list = d.List()->WindowRect();
    EXPECT_LT(status.bottom, list.top) << what;
    // The list must take at least half the client height.
    EXPECT_GE(list.Height(), client.Height() / 2) << what;
  };
  auto shot = [](Window& w, const std::string& name) {
    UpdateAllWindows();
    platform::Bitmap picture;
    // A failed capture writes no picture and fails nothing.
    if (CaptureWindow(w, picture))
      platform::WritePng(platform::Utf8ToWide(std::string(VQ_BINARY_DIR) + "/orlinth-" + name + ".png"), picture);
  };
  for (const Kind* kind : kAllKinds) {
    auto d = kind->make();
    const std::string name = kind->name;
    EXPECT_EQ(Run(*d, {Do("upright",
                          [&] {
                            EXPECT_EQ(d->ClientRect().Width(), 240);
                            checkLayout(*d, name + " upright");
                            shot(*d, name + "-upright");
                            // RotateScreen swaps the screen's sides; the next step waits until the
                            // dialog's client area is 320 wide.
                            RotateScreen();
                          }),
                       {"sideways", [&] { return IsSideways() && d->ClientRect().Width() == 320; }},
                       Do("pictured",
                          [&] {
                            checkLayout(*d, name + " sideways");
                            shot(*d, name + "-sideways");
                            // The screen is turned back upright before the next kind, and TearDown
                            // restores the size in any case.
                            RotateScreen();
                            Click(*d, kind->closeId);
                          })}),
              IDCANCEL);
  }
}

}  // namespace
}  // namespace trading
