// The time-share dialog opened from the main dialog, in this process, against
// the quote test server with its clock on today's date: what it asks the
// server for, what it draws, how pushes close the passing minutes, how it
// ends, and what it makes of malformed replies and pushes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "charts/KLineDlg.h"
#include "charts/TLineDlg.h"
#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Time.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Input.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Ui.h"
#include "session/QuoteMessages.h"
#include "session/TextHelpers.h"
#include "sim/quote-server/ServerTime.h"
#include "tests/charts/ChartPayloads.h"
#include "tests/common/ChildProgram.h"
#include "tests/screens/main/MainDialogHarness.h"
#include "tests/screens/main/ServerCodes.h"

namespace screenstest {
namespace {

using namespace platform::ui;
using charts::CTimeShareChart;
using charts::CTLineDlg;
using charts::MinuteRecord;

// A time-share reply payload: head, `extra` bytes, then `records` minutes a
// minute apart from `first`; `cut` bytes taken off the end.
std::string MinutesPayload(uint8_t error, int records, uint16_t extra = 0, uint32_t first = 3'900'000'000u,
                           size_t cut = 0) {
  std::string p(24, '\0');
  p[0] = 1;
  p[1] = static_cast<char>(error);
  platform::PutI32(p.data() + 8, 3000);
  platform::PutU16(p.data() + 22, extra);
  p.append(extra, '\x5A');
  for (int i = 0; i < records; ++i) {
    MinuteRecord r;
    // Minutes start at first and step by 60 seconds, so record i has time first + 60 * i, which
    // the check on the 1,200th record uses.
    r.time = first + static_cast<uint32_t>(i) * 60;
    r.price = 3000 + i % 50;
    r.volume = static_cast<uint32_t>(i) * 10;
    char bytes[MinuteRecord::kSize];
    r.ToBytes(bytes);
    p.append(bytes, sizeof bytes);
  }
  // cut is clamped to the payload size, so a cut larger than the payload leaves an empty string
  // instead of underflowing.
  p.resize(p.size() - std::min(cut, p.size()));
  return p;
}

// A push: `heads` heads for the instrument, the first announcing `announced`
// updates, of which `present` follow (column 9, 16, 14, ... with value + k).
std::string TickPayload(int heads, uint16_t market, std::string_view code, uint32_t time, int announced, int present,
                        int32_t value = 100) {
  // The k-th present update goes to columns[k % 10] with value + k; the reply cases below compare
  // the first four of these columns.
  const uint8_t columns[] = {9, 16, 14, 17, 15, 10, 11, 7, 8, 5};
  std::vector<session::FieldUpdate> updates;
  for (int k = 0; k < present; ++k) updates.push_back({columns[k % 10], value + k});
  return chartstest::TickPayload(heads, market, code, time, announced, updates);
}

std::string SnapshotPayload(uint16_t market, std::string_view code, uint32_t time) {
  session::QuoteBody body;
  // The server time is what the reply cases compare to see whether a snapshot was applied.
  body.SetServerTime(time);
  session::SetQuoteField(body, session::kColLast, 4321);
  return chartstest::SnapshotPayload(market, code, body);
}

class TLineDialogTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    main->realTimeShare = true;
    // The day the dialog asks for is the server's day, at 10:00.
    day_ = session::TruncateToDay(session::ToServerTime(platform::UtcNowSeconds(), 8));
    // Minute 600 of the day is 10:00, which the first test's minute count is measured against.
    ClockAt(600);
  }
  // The server must answer the CLOCK control command with OK; the time sent is day_ plus the given
  // minute and second.
  void ClockAt(int minuteOfDay, int second = 0) {
    EXPECT_EQ(server->ControlLast("CLOCK " + sim::FormatServerTime(At(minuteOfDay, second))), "OK");
  }
  // For example At(605, 1) is day_ + 36301 seconds, 10:05:01 on the server's day.
  uint32_t At(int minuteOfDay, int second = 0) const { return day_ + static_cast<uint32_t>(minuteOfDay * 60 + second); }

  // nullptr unless the foreground window is a time-share dialog.
  CTLineDlg* TimeShare() const { return dynamic_cast<CTLineDlg*>(Foreground()); }
  charts::CKLineDlg* KLine() const { return dynamic_cast<charts::CKLineDlg*>(Foreground()); }
  // Holds the dialog's chart lock for the whole call of f; the result is taken by value, since the
  // lock ends when WithChart returns.
  template <typename F>
  auto WithChart(CTLineDlg& d, F f) {
    std::lock_guard guard(d.ChartLock());
    return f(d.Chart());
  }
  int Minutes(CTLineDlg& d) {
    return WithChart(d, [](CTimeShareChart& c) { return c.Count(); });
  }
  uint32_t QuoteTime(CTLineDlg& d) {
    return WithChart(d, [](CTimeShareChart& c) { return c.Quote().ServerTime(); });
  }
  // The first session's opening of the row's market, from the length of its
  // day (commodities 225 minutes from 09:00, financial 270 from 09:15).
  int Opening(CTLineDlg& d) {
    return WithChart(d, [](CTimeShareChart& c) { return c.TradingMinutes() == 270 ? 555 : 540; });
  }
  // The command id goes in the low word of wParam with a zero high word and lParam 0, as a menu
  // command arrives.
  void Send(Window& d, int id) { SendMessage(d.Handle(), WM_COMMAND, MakeWParam(static_cast<unsigned>(id), 0), 0); }

  // Selects row 0 and opens it with `command` (32892: time-share).
  Step OpenRow0(int command = 32892) {
    // False until the list is filled and, on the first call, until exactly one connection has been
    // seen, which becomes the list's connection; later opens reuse it.
    return {"open row 0", [this, command] {
              if (!ListFilled()) return false;
              if (listConn.empty()) {
                auto seen = ConnectionsSeen();
                if (seen.size() != 1) return false;
                listConn = *seen.begin();
              }
              main->List().SetSelectionMark(0);
              // Clearing the server's recorded frames here lets later steps count only what
              // opening the row sends.
              server->ControlLast("CLEAR");
              Command(command);
              return true;
            }};
  }
  // The dialog up with the day's minutes and the snapshot.
  Step Filled() {
    // True once the time-share dialog is in front with at least one minute and a quote whose last
    // price is nonzero, the sign that the snapshot came in.
    return {"minutes and snapshot", [this] {
              CTLineDlg* d = TimeShare();
              return d != nullptr && Minutes(*d) > 0 &&
                     WithChart(*d, [](CTimeShareChart& c) { return GetQuoteField(session::kColLast, c.Quote()); }) != 0;
            }};
  }
  // Back in the list, its rows subscribed again on `listConn`.
  Step BackInTheList() {
    return {"back in the list, rows subscribed", [this] {
              // Only the main dialog may be in front. The latest quote subscription must be on
              // listConn and name as many items as the list has rows; the item count is the 16-bit
              // value at body offset 3.
              if (TimeShare() != nullptr || KLine() != nullptr || Foreground() != main.get()) return false;
              auto subs = RecordedFrames(session::KIND_QUOTE);
              if (subs.empty()) return false;
              EXPECT_EQ(subs.back().conn, listConn);
              return platform::GetU16(subs.back().Body().data() + 3) == main->Rows().Count();
            }};
  }
  Step EndMain() {
    return {"end", [this] {
              // Ending the main dialog with IDCANCEL is what each test's Run returns.
              main->EndDialog(IDCANCEL);
              return true;
            }};
  }
  // The text expected from body offset 44 of the history request, naming day_.
  std::string DayText() const { return "reqkind=new,reqoffset=0-" + std::to_string(day_) + ",klinetimes=1,"; }

  // Start of the server's day in server seconds, set in SetUp.
  uint32_t day_ = 0;
  // The list's realtime connection, learnt by the first OpenRow0 and replaced when a test drops
  // it.
  std::string listConn;
};

TEST_F(TLineDialogTest, OpeningAsksForTheDaysMinutesDrawsThemAndPushesCloseThePassingMinutes) {
  // Minute count before each push, carried from one step to the next.
  int before = 0;
  int result = Run({
      OpenRow0(),
      Filled(),
      {"one minute request with the day's start, then the one-item subscription",
       [&] {
         auto requests = RecordedFrames(session::KIND_HISTORY);
         auto subs = RecordedFrames(session::KIND_QUOTE);
         EXPECT_EQ(requests.size(), 1u);
         // Missing frames fail the test but still return true, so the indexing below never runs
         // past the vectors.
         if (requests.empty() || subs.size() < 2) {
           ADD_FAILURE() << "requests " << requests.size() << ", subscriptions " << subs.size();
           return true;
         }
         const std::string body = requests[0].Body();
         EXPECT_EQ(requests[0].Flags(), 16);
         EXPECT_NE(requests[0].conn, listConn);
         EXPECT_EQ(static_cast<uint8_t>(body[3]), 1);
         EXPECT_EQ(platform::GetI32(body.data() + 20), main->SessionId());
         EXPECT_EQ(body.substr(44), DayText());
         // The list's subscription emptied, then the instrument on the list's
         // own connection.
         EXPECT_EQ(platform::GetU16(subs[0].Body().data() + 3), 0);
         EXPECT_EQ(subs.back().conn, listConn);
         const std::string sub = subs.back().Body();
         EXPECT_EQ(platform::GetU16(sub.data() + 3), 1);
         EXPECT_EQ(platform::GetU16(sub.data() + 25), main->Rows().Row(0).Market());
         EXPECT_EQ(std::string(sub.data() + 27, main->Rows().Row(0).QuoteCode().size()),
                   main->Rows().Row(0).QuoteCode());
         return true;
       }},
      {"the day up to 10:00 drawn below the menu bar, with name and session times",
       [&] {
         CTLineDlg& d = *TimeShare();
         const int opening = Opening(d);
         std::lock_guard guard(d.ChartLock());
         const CTimeShareChart& c = d.Chart();
         // From the opening through 10:00 inclusive: for a commodity opening at 540 that is 600 -
         // 540 + 1 = 61 minutes.
         EXPECT_EQ(c.Count(), 600 - opening + 1);
         EXPECT_EQ(c.Records()[0].time, At(opening));
         EXPECT_EQ(c.Layout().width, d.ClientRect().Width());
         EXPECT_EQ(c.Layout().height, 320 - 2 * MenuBar::Height());
         // Against a chart that never learnt the instrument and its times
         // (blank name, "00:00" at both ends).
         CTimeShareChart bare;
         bare.SetSize(c.Layout().width, c.Layout().height);
         bare.Attach();
         const charts::TimeShareLayout& l = c.Layout();
         // True if any pixel in the half-open rectangle differs from the bare chart, which shows
         // that something was drawn there.
         auto differs = [&](int left, int top, int right, int bottom) {
           for (int x = left; x < right; ++x)
             for (int y = top; y < bottom; ++y)
               if (c.Picture().GetPixel(x, y) != bare.Picture().GetPixel(x, y)) return true;
           return false;
         };
         EXPECT_TRUE(differs(3, 3, l.panelRight / 2, l.rowHeight)) << "name";
         EXPECT_TRUE(differs(0, l.plotBottom + 1, l.quarterWidth, l.height)) << "opening";
         EXPECT_TRUE(differs(3 * l.quarterWidth, l.plotBottom + 1, l.panelLeft, l.height)) << "closing";
         // The count up to 10:00 is the base the next push is measured against.
         before = c.Count();
         // For people: the whole screen with the menu bar and its images.
         platform::Bitmap screen;
         ComposeScreen(screen);
         EXPECT_TRUE(platform::WritePng(
             platform::Utf8ToWide(std::string(VQ_BINARY_DIR) + "/timeshare-dialog-screen.png"), screen));
         // Clears the record, moves the server clock to 10:05 and asks for a push, for the next
         // step to check.
         server->ControlLast("CLEAR");
         ClockAt(605);
         server->ControlLast("PUSH");
         return true;
       }},
      {"a push five minutes on closes the four minutes between",
       [&] {
         CTLineDlg& d = *TimeShare();
         // Until the count changes, the push has not been applied and the step returns false.
         if (Minutes(d) == before) return false;
         std::lock_guard guard(d.ChartLock());
         const CTimeShareChart& c = d.Chart();
         // The 10:00 minute was already in; the push closes 10:01 through 10:04, four records,
         // each stamped one minute before the push time of 10:05:01.
         EXPECT_EQ(c.Count(), before + 4);
         for (int i = before; i < c.Count(); ++i) EXPECT_EQ(c.Records()[i].time, At(605, 1) - 60) << i;
         before = c.Count();
         return true;
       }},
      {"a push whose previous minute lies in a break adds none",
       [&] {
         CTLineDlg& d = *TimeShare();
         // The opening tells the kind: 540 for a commodity. It is moved to 10:20, and a financial
         // instrument to 12:00, the minutes whose preceding minute lies in a break.
         const bool commodity = Opening(d) == 540;
         ClockAt(commodity ? 620 : 720);
         server->ControlLast("PUSH");
         return true;
       }},
      {"only the quote moved",
       [&] {
         CTLineDlg& d = *TimeShare();
         const uint32_t t = QuoteTime(d);
         // The quote's time reaching second 1 of either minute shows the push arrived; only then
         // does the unchanged minute count mean anything.
         if (t != At(620, 1) && t != At(720, 1)) return false;
         EXPECT_EQ(Minutes(d), before);
         server->ControlLast("CLEAR");
         // Enter ends the dialog; the main dialog's Enter (the K-line) must
         // not see it.
         PressKey(VK_RETURN);
         return true;
       }},
      BackInTheList(),
      {"no K-line opened, no trade",
       [&] {
         // One chart opened, the time-share itself; Enter in it reached neither the K-line nor
         // trading.
         EXPECT_EQ(main->charts.size(), 1u);
         EXPECT_TRUE(main->traded.empty());
         return true;
       }},
      EndMain(),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(TLineDialogTest, KLineAndTimeShareSwitchThroughEnterAndTheCandlestickButton) {
  main->realCharts = true;
  int result = Run({
      OpenRow0(32891),
      {"K-line up; Enter",
       [&] {
         if (KLine() == nullptr) return false;
         PressKey(VK_RETURN);
         return true;
       }},
      Filled(),
      {"time-share of the same row; the candlestick button",
       [&] {
         // Each entry of charts pairs whether a K-line was opened with the row; (false, 0) is a
         // time-share of row 0.
         EXPECT_EQ(main->charts.back(), std::make_pair(false, 0));
         Send(*TimeShare(), 32891);
         return true;
       }},
      {"K-line again; close it",
       [&] {
         charts::CKLineDlg* k = KLine();
         if (k == nullptr) return false;
         EXPECT_EQ(main->charts.back(), std::make_pair(true, 0));
         Send(*k, 0x807A);
         return true;
       }},
      BackInTheList(),
      {"three dialogs, no trade",
       [&] {
         // K-line, time-share, K-line: three entries.
         EXPECT_EQ(main->charts.size(), 3u);
         EXPECT_TRUE(main->traded.empty());
         return true;
       }},
      EndMain(),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(TLineDialogTest, EveryOtherEndingReturnsToTheListWithoutACommand) {
  struct Case {
    const char* name;
    // How the case ends the dialog; it runs while the dialog is in front.
    std::function<void(CTLineDlg&)> end;
  };
  const Case cases[] = {
      {"退出", [this](CTLineDlg& d) { Send(d, 1023); }},
      {"back arrow", [this](CTLineDlg& d) { Send(d, 32890); }},
      {"OK command", [this](CTLineDlg& d) { Send(d, IDOK); }},
      {"Enter", [](CTLineDlg&) { PressKey(VK_RETURN); }},
  };
  std::vector<Step> steps;
  // Each case adds five steps, so the cases run one after another in the same main dialog and
  // charts grows by one per case.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    steps.push_back(OpenRow0());
    steps.push_back(Filled());
    // The steps hold c by reference; cases lives in the test body until Run returns, so the
    // reference stays valid.
    steps.push_back({std::string("end by ") + c.name, [this, &c] {
                       server->ControlLast("CLEAR");
                       c.end(*TimeShare());
                       return true;
                     }});
    steps.push_back(BackInTheList());
    steps.push_back({std::string("nothing more after ") + c.name, [this, i, &c] {
                       // After case i there are i + 1 dialogs, the latest a time-share of row 0.
                       EXPECT_EQ(main->charts.size(), i + 1) << c.name;
                       EXPECT_EQ(main->charts.back(), std::make_pair(false, 0)) << c.name;
                       EXPECT_TRUE(main->traded.empty()) << c.name;
                       return true;
                     }});
  }
  steps.push_back(EndMain());
  EXPECT_EQ(Run(std::move(steps)), IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(TLineDialogTest, TapsOnThePanelAndTheTradeButtonLeaveTheirCommands) {
  struct Case {
    const char* name;
    platform::Point tap;  // {0, 0}: the trade button
    const char16_t* side;
  };
  // With the dialog 240 wide, the corners of the ask rows give side B and those of the bid rows
  // side C; the trade button gives B.
  const Case cases[] = {
      {"ask row, top left", {180, 60}, u"B"},  {"ask row, bottom right", {237, 90}, u"B"},
      {"bid row, top left", {180, 124}, u"C"}, {"bid row, bottom right", {237, 154}, u"C"},
      {"trade button", {0, 0}, u"B"},
  };
  std::vector<Step> steps;
  steps.push_back(OpenRow0());
  steps.push_back(Filled());
  steps.push_back({"a tap in the plot", [this] {
                     // A tap in the plot, away from the panel.
                     TapWindow(*TimeShare(), {20, 150}, false);
                     return true;
                   }});
  steps.push_back({"only the cursor moved", [this] {
                     CTLineDlg* d = TimeShare();
                     if (d == nullptr) return false;
                     const auto [cursor, wanted] = WithChart(*d, [](CTimeShareChart& c) {
                       // The wanted cursor is derived from the chart's own trading minutes and
                       // quarter width, so it holds for either opening.
                       return std::pair{c.Cursor(), 18 * c.TradingMinutes() / (4 * c.Layout().quarterWidth)};
                     });
                     // False until the tap has moved the cursor; no trade may follow a plot tap.
                     if (cursor != wanted) return false;
                     EXPECT_TRUE(main->traded.empty());
                     Send(*d, 32890);
                     return true;
                   }});
  steps.push_back(BackInTheList());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    steps.push_back(OpenRow0());
    steps.push_back(Filled());
    steps.push_back({std::string("tap on the ") + c.name, [this, &c] {
                       CTLineDlg& d = *TimeShare();
                       // The tap points assume this client width.
                       EXPECT_EQ(d.ClientRect().Width(), 240);
                       if (c.tap.x == 0)
                         Send(d, 32893);
                       else
                         TapWindow(d, c.tap, false);
                       return true;
                     }});
    steps.push_back({std::string("command of the ") + c.name, [this, &c, i] {
                       // Waits until the dialog has closed and one more trade command is recorded.
                       if (TimeShare() != nullptr || main->traded.size() != i + 1) return false;
                       const auto& row = main->Rows().Row(0);
                       // Entrust, then the market, the GBK-converted trade code, the side and 0,
                       // joined by bars.
                       EXPECT_EQ(main->traded[i], u"Entrust|" + platform::Utf8ToWide(std::to_string(row.Market())) +
                                                      u"|" + session::GbkToWide(row.TradeCode()) + u"|" + c.side +
                                                      u"|0");
                       return true;
                     }});
    steps.push_back(BackInTheList());
  }
  steps.push_back({"no K-line asked for", [this] {
                     // Trading from the time-share never opened a K-line.
                     for (const auto& opened : main->charts) EXPECT_FALSE(opened.first);
                     return true;
                   }});
  steps.push_back(EndMain());
  EXPECT_EQ(Run(std::move(steps)), IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(TLineDialogTest, RepliesAndPushesAreTakenOnlyAsFarAsTheyAreWhole) {
  // The server answers the history request with the head and no records.
  server->ControlLast("SET history-records 0");
  int result = Run({
      OpenRow0(),
      {"a head-only reply stores no minutes and still subscribes",
       [&] {
         CTLineDlg* d = TimeShare();
         auto subs = RecordedFrames(session::KIND_QUOTE);
         // Waits for the dialog and a one-item subscription; a head-only reply must not hold that
         // subscription back.
         if (d == nullptr || subs.empty() || platform::GetU16(subs.back().Body().data() + 3) != 1) return false;
         EXPECT_EQ(subs.back().conn, listConn);
         EXPECT_EQ(Minutes(*d), 0);
         EXPECT_EQ(RecordedFrames(session::KIND_HISTORY).size(), 1u);
         return true;
       }},
      {"the server's snapshot in",
       [&] {
         // Its only snapshot answers the one subscription so far: nothing
         // of the server's can overtake the pushes and snapshots below.
         return QuoteTime(*TimeShare()) != 0;
       }},
      {"pushes and snapshots",
       [&] {
         CTLineDlg& d = *TimeShare();
         const uint16_t market = main->Rows().Row(0).Market();
         const std::string code(main->Rows().Row(0).QuoteCode());
         std::string other = code;
         // A code that differs from the row's in its last character: X, or Y if it already ends in
         // X.
         other.back() = other.back() == 'X' ? 'Y' : 'X';
         const uint32_t t0 = QuoteTime(d);
         struct Case {
           const char* name;
           uint16_t kind;
           std::string payload;
           bool applied;
           int updates;  // applied field updates
         };
         // Every case a second later, its updates with values of its own.
         const Case cases[] = {
             {"two heads", session::KIND_TICK, TickPayload(2, market, code, t0 + 1, 1, 2, 1000), false, 0},
             {"ten announced, three there", session::KIND_TICK, TickPayload(1, market, code, t0 + 2, 10, 3, 2000), true,
              3},
             {"another instrument", session::KIND_TICK, TickPayload(1, market, other, t0 + 3, 1, 1, 3000), false, 0},
             {"head without room", session::KIND_TICK, TickPayload(1, market, code, t0 + 4, 1, 0).substr(0, 16), false,
              0},
             {"snapshot of 172 bytes", session::KIND_QUOTE, SnapshotPayload(market, code, t0 + 5).substr(0, 172), false,
              0},
             {"snapshot of 173 bytes", session::KIND_QUOTE, SnapshotPayload(market, code, t0 + 6), true, 0},
             {"snapshot of another instrument", session::KIND_QUOTE, SnapshotPayload(market, other, t0 + 7), false, 0},
         };
         // The first four columns that TickPayload fills, in its order.
         const unsigned columns[] = {9, 16, 14, 17};
         // Server time of the last applied case; an unapplied case must leave it unchanged.
         uint32_t expected = t0;
         for (size_t i = 0; i < std::size(cases); ++i) {
           const Case& c = cases[i];
           // Field values before the case, so an unapplied tick can be shown to change nothing.
           int32_t before[4];
           {
             std::lock_guard guard(d.ChartLock());
             for (int k = 0; k < 4; ++k) before[k] = session::GetQuoteField(columns[k], d.Chart().Quote());
           }
           // Fed straight to the dialog on its own connection, without going through the server.
           d.OnData(d.GetConnection(), c.kind, static_cast<int>(c.payload.size()),
                    reinterpret_cast<const uint8_t*>(c.payload.data()));
           // Case i carries time t0 + i + 1, which becomes the expected time only if the case is
           // applied.
           if (c.applied) expected = t0 + static_cast<uint32_t>(i) + 1;
           std::lock_guard guard(d.ChartLock());
           const session::QuoteBody& q = d.Chart().Quote();
           EXPECT_EQ(q.ServerTime(), expected) << c.name;
           if (c.kind != session::KIND_TICK) continue;
           // Tick case i was built with values from 1000 * (i + 1). The first c.updates columns
           // take base + k and the rest keep their earlier values; for example, case 1 sets 2000,
           // 2001 and 2002 and leaves the fourth column.
           const int32_t base = 1000 * static_cast<int32_t>(i + 1);
           for (int k = 0; k < 4; ++k)
             EXPECT_EQ(session::GetQuoteField(columns[k], q), k < c.updates ? base + k : before[k])
                 << c.name << " " << k;
         }
         return true;
       }},
      {"a history connection that failed subscribes too",
       [&] {
         CTLineDlg& d = *TimeShare();
         server->ControlLast("CLEAR");
         // A failed history connection, reported directly, must still lead to a subscription.
         d.OnHistoryConnectResult(d.HistoryConnection(), false);
         return true;
       }},
      {"subscribed again",
       [&] {
         auto subs = RecordedFrames(session::KIND_QUOTE);
         if (subs.empty()) return false;
         EXPECT_EQ(subs.back().conn, listConn);
         EXPECT_EQ(platform::GetU16(subs.back().Body().data() + 3), 1);
         return true;
       }},
      {"the same reply in process, then an error reply",
       [&] {
         CTLineDlg& d = *TimeShare();
         server->ControlLast("CLEAR");
         // A head-only reply while the dialog is up stores no minutes either; the error reply
         // after it raises the box checked next.
         const std::string head = MinutesPayload(0, 0);
         d.OnHistoryData(d.HistoryConnection(), session::KIND_HISTORY, static_cast<int>(head.size()),
                         reinterpret_cast<const uint8_t*>(head.data()));
         EXPECT_EQ(Minutes(d), 0);
         const std::string error = MinutesPayload(5, 0);
         d.OnHistoryData(d.HistoryConnection(), session::KIND_HISTORY, static_cast<int>(error.size()),
                         reinterpret_cast<const uint8_t*>(error.data()));
         return true;
       }},
      HistoryErrorBox(5),
      {"both subscribed; records cut to what the payload holds",
       [&] {
         CTLineDlg& d = *TimeShare();
         // Each of the two history replies above led to a subscription; waits until both are
         // recorded.
         if (RecordedFrames(session::KIND_QUOTE).size() < 2) return false;
         struct Case {
           const char* name;
           std::string payload;
           int count;
           uint32_t first;
         };
         const uint32_t base = 3'900'000'000u;
         const Case cases[] = {
             // The first 1,200 of the reply.
             {"1,500 records", MinutesPayload(0, 1500, 0, base), 1200, base},
             {"extra bytes skipped", MinutesPayload(0, 3, 7, base + 86400), 3, base + 86400},
             {"a partial record dropped", MinutesPayload(0, 4, 0, base + 2 * 86400, 5), 3, base + 2 * 86400},
             // 100 extra bytes announced, 30 present: no records, the store
             // as it was.
             {"extra past the payload", MinutesPayload(0, 0, 100, base, 70), 3, base + 2 * 86400},
         };
         // The cases run in order on one store: each whole reply replaces the records, so the
         // last, whose extra bytes run past the payload, finds the three records of the case
         // before.
         for (const Case& c : cases) {
           d.OnHistoryData(d.HistoryConnection(), session::KIND_HISTORY, static_cast<int>(c.payload.size()),
                           reinterpret_cast<const uint8_t*>(c.payload.data()));
           std::lock_guard guard(d.ChartLock());
           EXPECT_EQ(d.Chart().Count(), c.count) << c.name;
           EXPECT_EQ(d.Chart().Records()[0].time, c.first) << c.name;
           if (c.count == 1200) {
             // The last kept record is minute 1199 from base, so the first 1,200 were kept, not
             // the last.
             EXPECT_EQ(d.Chart().Records()[1199].time, base + 1199 * 60) << c.name;
           }
         }
         // 32890, the back arrow, leaves the dialog.
         Send(d, 32890);
         return true;
       }},
      BackInTheList(),
      EndMain(),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(TLineDialogTest, HistoryErrorShowsItsBoxAndThePanelStillFollowsPushes) {
  // The server answers the history request with error 9.
  server->ControlLast("SET history-error 9");
  int result = Run({
      OpenRow0(),
      HistoryErrorBox(9),
      {"subscribed all the same; a push",
       [&] {
         CTLineDlg* d = TimeShare();
         auto subs = RecordedFrames(session::KIND_QUOTE);
         if (d == nullptr || subs.empty() || platform::GetU16(subs.back().Body().data() + 3) != 1) return false;
         // A nonzero quote time shows that the snapshot arrived despite the error.
         if (QuoteTime(*d) == 0) return false;  // the snapshot
         EXPECT_EQ(Minutes(*d), 0);
         ClockAt(601);
         server->ControlLast("PUSH");
         return true;
       }},
      {"the panel follows",
       [&] {
         CTLineDlg& d = *TimeShare();
         // The push moves the quote to 10:01:01 though no minutes were loaded.
         if (QuoteTime(d) != At(601, 1)) return false;
         Send(d, 1023);
         return true;
       }},
      BackInTheList(),
      EndMain(),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(TLineDialogTest, DroppedRealtimeConnectionIsReopenedSignedInSubscribedTwiceAndHandedBack) {
  std::string newConn;
  int32_t storedId = 0;
  int result = Run({
      OpenRow0(),
      Filled(),
      {"drop the list's connection",
       [&] {
         server->ControlLast("CLEAR");
         // The session id before the drop, which the new sign-in must carry.
         storedId = main->SessionId();
         // The server closes the list's connection and must answer OK.
         EXPECT_EQ(server->ControlLast("DROP " + listConn), "OK");
         return true;
       }},
      {"sign-in with the stored id, two one-item subscriptions on the new connection",
       [&] {
         auto logins = RecordedFrames(session::KIND_LOGIN);
         auto subs = RecordedFrames(session::KIND_QUOTE);
         // Waits for a sign-in and two subscriptions on the connection opened after the drop.
         if (logins.empty() || subs.size() < 2) return false;
         EXPECT_EQ(logins.size(), 1u);
         newConn = logins[0].conn;
         EXPECT_NE(newConn, listConn);
         // The stored id sits at offset 63 of the sign-in body.
         EXPECT_EQ(platform::GetI32(logins[0].Body().data() + 63), storedId);
         EXPECT_NE(main->SessionId(), storedId) << "the new id is stored";
         // Exactly two subscriptions, each for one item and each on the new connection.
         EXPECT_EQ(subs.size(), 2u);
         for (const auto& s : subs) {
           EXPECT_EQ(s.conn, newConn);
           EXPECT_EQ(platform::GetU16(s.Body().data() + 3), 1);
         }
         server->ControlLast("CLEAR");
         // From here the list's connection is the new one, which BackInTheList checks.
         listConn = newConn;
         Send(*TimeShare(), 32890);
         return true;
       }},
      BackInTheList(),
      EndMain(),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

// Stands in for the main dialog on the lent connection until a chart takes it.
struct ConnectWatch : session::DataCallbacks {
  // -1 until the connect result arrives, then 1 on success or 0; atomic since the client's
  // callback sets it while the polling loop reads it.
  std::atomic<int> result{-1};
  void OnLoginReply(session::ConnHandle, uint8_t, int32_t, uint16_t, const uint16_t*) override {}
  void OnData(session::ConnHandle, uint16_t, int, const uint8_t*) override {}
  void OnConnectResult(session::ConnHandle, bool ok) override { result.store(ok ? 1 : 0); }
};

// A history connection that cannot even be opened (its address is none)
// reports nothing later: each chart subscribes its instrument all the same,
// and the time-share chart stops holding back the minutes that pushes build.
TEST_F(TLineDialogTest, HistoryConnectionThatCannotBeOpenedStillSubscribes) {
  // Both dialog kinds are built directly for the same instrument, each on a connection the test
  // opens and lends.
  const session::CodeRecord code = ServerCode(simtest::Contract("cu0805"));
  for (bool kLine : {false, true}) {
    SCOPED_TRACE(kLine ? "K-line" : "time-share");
    session::CQuoteClient shared;
    ConnectWatch watch;
    // A client of the test's own, connected to the quote test server with watch as the
    // connection's callbacks until the dialog owns it.
    const session::ConnHandle conn = shared.ConnectFor(u"127.0.0.1", server->Port(), &watch);
    ASSERT_TRUE(conn);
    // Waits up to 5000 ms for any connect result, then requires success.
    ASSERT_TRUE(testsupport::Eventually(5000, [&](int) { return watch.result.load() >= 0; }));
    ASSERT_EQ(watch.result.load(), 1);
    server->ControlLast("CLEAR");

    session::MainSession s = mainSession;
    // An address that cannot be used, so the history connection cannot be opened.
    s.serverAddress = u"no address";
    std::unique_ptr<charts::CChartDialog> dialog;
    if (kLine)
      dialog = std::make_unique<charts::CKLineDlg>(shared, conn, code, session::MarketTimeRecord(), s, 0);
    else
      dialog = std::make_unique<CTLineDlg>(shared, conn, code, session::MarketTimeRecord(), s, 0);
    // Hands the lent connection to the dialog, so its data reaches the dialog instead of watch.
    shared.SetConnOwner(conn, dialog.get());
    testsupport::Stepper stepper(
        {{"one-item subscription on the lent connection",
          [&] {
            auto subs = RecordedFrames(session::KIND_QUOTE);
            if (subs.empty()) return false;
            EXPECT_EQ(platform::GetU16(subs.back().Body().data() + 3), 1);
            // No history request went out, yet the subscription did, and the time-share holds no
            // minutes pending.
            EXPECT_TRUE(RecordedFrames(session::KIND_HISTORY).empty());
            if (auto* t = dynamic_cast<CTLineDlg*>(dialog.get())) {
              EXPECT_FALSE(WithChart(*t, [](CTimeShareChart& c) { return c.MinutesPending(); }));
            }
            // Ending the dialog lets DoModal below return IDCANCEL.
            dialog->EndDialog(IDCANCEL);
            return true;
          },
          std::chrono::milliseconds(5000)}},
        [&](const std::string& why) {
          ADD_FAILURE() << why;
          dialog->EndDialog(IDCANCEL);
        });
    stepper.Start();
    EXPECT_EQ(dialog->DoModal(), IDCANCEL);
    // Stops this client before the next kind builds a new one.
    shared.Stop();
  }
}

}  // namespace
}  // namespace screenstest
