// The K-line dialog opened from the main dialog, in this process, against the
// quote test server: what it asks the server for, what it shows, and what it
// leaves the main dialog when it ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "charts/KLineDlg.h"
#include "charts/KLineSetDlg.h"
#include "charts/SetAverageLineDlg.h"
#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/gfx/Image.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Input.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "session/QuoteMessages.h"
#include "session/TextHelpers.h"
#include "tests/charts/ChartPayloads.h"
#include "tests/screens/main/MainDialogHarness.h"

namespace screenstest {
namespace {

using namespace platform::ui;
using platform::WString;
using Clock = std::chrono::steady_clock;

using Frame = RecordedFrame;

// Returns the text a history request must carry from byte 44 of its body on. The multiplier picks
// the reqoffset range and fills klinetimes, so KLineText(3) ends in "klinetimes=3," and
// KLineText(1) ends in "klinetimes=1,".
std::string KLineText(int multiplier) {
  return multiplier == 1 ? "reqkind=his,reqoffset=4294966295-4294966435,klinetimes=1,"
                         : "reqkind=his,reqoffset=4294966295-4294966495,klinetimes=" + std::to_string(multiplier) + ",";
}

// Builds one 25-byte custom-period record. The name goes from UTF-8 to wide to GBK and fills bytes
// 0 to 20, cut at 21 bytes. Byte 21 always stays zero. Byte 22 holds the base kind, and bytes 23
// and 24 hold the multiplier low byte first.
std::string Record(const char* utf8Name, uint8_t kind, uint16_t multiplier) {
  // Starts from 25 zero bytes, so a short name leaves its unused bytes zero without any padding
  // step.
  std::string r(25, '\0');
  std::string name = platform::WideToMultiByte(platform::kCpGbk, platform::Utf8ToWide(utf8Name));
  // The copy is capped at 21 bytes, so a longer GBK name is cut there rather than running into the
  // kind byte.
  std::memcpy(r.data(), name.data(), std::min<size_t>(name.size(), 21));
  r[22] = static_cast<char>(kind);
  r[23] = static_cast<char>(multiplier & 0xFF);
  // Little-endian: a multiplier of 15 gives bytes 0x0F, 0x00, and 300 would give 0x2C, 0x01.
  r[24] = static_cast<char>(multiplier >> 8);
  return r;
}

// A payload of a history reply with `bars` one-minute bars.
std::string HistoryPayload(uint8_t kind, int bars) {
  // The 24-byte header is zero except for byte 0, which holds the kind that the chart compares
  // with its current period.
  std::string p(24, '\0');
  p[0] = static_cast<char>(kind);
  // Each bar is 40 bytes. A 32-bit time at offset 0 starts at 3,900,000,000 and grows by 60 per
  // bar. Four 32-bit fields at offsets 4 to 16 all hold 3000 + i, and the last 20 bytes are zero.
  // Bar 2 has time 3,900,000,120 and fields of 3002. Even 65,636 bars end at 3,903,938,100, which
  // is still inside uint32.
  for (int i = 0; i < bars; ++i) {
    std::string b(40, '\0');
    platform::PutU32(b.data(), 3'900'000'000u + static_cast<uint32_t>(i) * 60);
    for (int f = 1; f <= 4; ++f) platform::PutI32(b.data() + 4 * f, 3000 + i);
    p += b;
  }
  return p;
}

// Fixture for the K-line dialog tests. Every helper that reads chart state takes ChartLock first.
// Commands and keys go through SendMessage, so each check can run right after the message is
// handled.
class KLineDialogTest : public MainDialogTest {
 protected:
  // Frames of one kind that the test server has recorded since its last CLEAR.
  std::vector<Frame> FramesOf(uint16_t kind) { return RecordedFrames(kind); }
  // Null whenever the foreground window is not a CKLineDlg, such as the main dialog, a message box
  // or a settings dialog. The steps use that null to tell that the chart has closed.
  charts::CKLineDlg* Chart() const { return dynamic_cast<charts::CKLineDlg*>(Foreground()); }
  int Bars(charts::CKLineDlg& d) {
    // Read under ChartLock, like every other chart read in these tests.
    std::lock_guard guard(d.ChartLock());
    return d.Chart().GetBarCount();
  }
  void Send(charts::CKLineDlg& d, int id) {
    // SendMessage returns only after the dialog has handled the command. A caller can therefore
    // check the period or the indicator straight away. The high word of wParam is 0.
    SendMessage(d.Handle(), WM_COMMAND, MakeWParam(static_cast<unsigned>(id), 0), 0);
  }
  int Key(charts::CKLineDlg& d, unsigned key) {
    // Returns the visible-bar count after the key is handled. The zoom checks compare it step by
    // step.
    SendMessage(d.Handle(), WM_KEYDOWN, key, 0);
    std::lock_guard guard(d.ChartLock());
    return d.Chart().GetVisibleCount();
  }
  // Selects row 0 and opens its K-line with the menu-bar button.
  Step OpenRow0() {
    // Returns false, which means try again, until the list is filled. On its first success it
    // takes the only connection the server has seen as the list's connection. If it sees more than
    // one, it keeps waiting.
    return {"open row 0", [this] {
              if (!ListFilled()) return false;
              // A listConn that is already set is kept. Tests that move the list to another
              // connection assign it themselves before reopening.
              if (listConn.empty()) {
                auto seen = ConnectionsSeen();
                if (seen.size() != 1) return false;
                listConn = *seen.begin();
              }
              main->List().SetSelectionMark(0);
              // Clears the server's record before the open command, so that FramesOf later counts
              // only what opening the chart sent.
              server->ControlLast("CLEAR");
              Command(32891);
              return true;
            }};
  }
  Step ChartWithBars() {
    // Done once a chart is in the foreground and holds at least one bar, which means its history
    // reply has been applied.
    return {"chart with bars", [this] {
              charts::CKLineDlg* d = Chart();
              return d != nullptr && Bars(*d) > 0;
            }};
  }
  void SetUp() override {
    // After the base set-up, realCharts is set on the main dialog. Every step below then expects a
    // CKLineDlg in the foreground after the open command.
    MainDialogTest::SetUp();
    main->realCharts = true;
  }

  // Compared with the conn string of recorded frames. It stays empty until OpenRow0 or a test
  // fills it.
  std::string listConn;  // the list's connection as the server numbers it
};

// The last step of a run. Ending the main dialog with `code` makes Run return that code. The step
// holds `main` by reference, so the dialog must outlive the run.
Step EndWith(TestMain& main, int code) {
  return {"end", [&main, code] {
            main.EndDialog(code);
            return true;
          }};
}

TEST_F(KLineDialogTest, OpeningRequestsHistoryThenSubscribesOneItemAndTheCommandsDriveTheChart) {
  // Run retries a step while its function returns false, and moves on once it returns true. Its
  // result is the code the main dialog ended with.
  int result = Run({
      OpenRow0(),
      ChartWithBars(),
      {"one history request, then one subscription on the list's connection",
       [&] {
         // Waits for the subscriptions, which come after the history request.
         auto subs = FramesOf(session::KIND_QUOTE);
         if (subs.empty()) return false;
         auto requests = FramesOf(session::KIND_HISTORY);
         EXPECT_EQ(requests.size(), 1u);
         // The list's own subscription is emptied first.
         if (requests.empty() || subs.size() != 2) {
           ADD_FAILURE() << "requests " << requests.size() << ", subscriptions " << subs.size();
           return true;
         }
         const std::string body = requests[0].Body();
         // The history request goes out with flags 16 on its own connection, not on the list's.
         // Byte 3 holds kind 4, the same kind that 0x8086 selects in the period test.
         EXPECT_EQ(requests[0].Flags(), 16);
         EXPECT_NE(requests[0].conn, listConn);
         EXPECT_EQ(static_cast<uint8_t>(body[3]), 4);
         // Bytes 20 to 23 of the request carry the main dialog's session id.
         EXPECT_EQ(platform::GetI32(body.data() + 20), main->SessionId());
         EXPECT_EQ(body.substr(44), KLineText(1));
         // A 16-bit count at offset 3 of a subscription body: 0 for the emptied list subscription,
         // 1 for the chart's single item.
         EXPECT_EQ(platform::GetU16(subs[0].Body().data() + 3), 0);
         EXPECT_EQ(subs[1].conn, listConn);
         const std::string sub = subs[1].Body();
         EXPECT_EQ(platform::GetU16(sub.data() + 3), 1);
         // In the one-item subscription, the market is a 16-bit value at offset 25 and the quote
         // code starts at offset 27.
         EXPECT_EQ(platform::GetU16(sub.data() + 25), main->Rows().Row(0).Market());
         EXPECT_EQ(std::string(sub.data() + 27, main->Rows().Row(0).QuoteCode().size()),
                   main->Rows().Row(0).QuoteCode());
         return true;
       }},
      {"indicators, averages toggle, zoom and cursor",
       [&] {
         charts::CKLineDlg& d = *Chart();
         // Each menu command is paired with the indicator type it must set. The last pair, 32818,
         // must set the type back to 0.
         const std::pair<int, unsigned> indicators[] = {{32837, 1}, {32839, 2}, {32842, 3}, {32846, 4},
                                                        {32848, 5}, {32849, 6}, {32850, 7}, {32818, 0}};
         // Each command is sent and then checked under the lock before the next one, so a wrong
         // pair is reported with its command id.
         for (auto [id, type] : indicators) {
           Send(d, id);
           std::lock_guard guard(d.ChartLock());
           EXPECT_EQ(d.Chart().GetIndicatorType(), type) << id;
         }
         // Only a change is checked, not a direction, because the lines may start either shown or
         // hidden.
         bool shown;
         {
           std::lock_guard guard(d.ChartLock());
           shown = d.Chart().AreAverageLinesShown();
         }
         Send(d, 0x8084);
         {
           std::lock_guard guard(d.ChartLock());
           EXPECT_NE(d.Chart().AreAverageLinesShown(), shown);
         }
         // Up halves the visible count down to a floor of 8 (16, then 8, then 8). After
         // SetVisibleCount(32), Down doubles it up to a ceiling of 128 (64, then 128, then 128).
         EXPECT_EQ(Key(d, VK_UP), 16);
         EXPECT_EQ(Key(d, VK_UP), 8);
         EXPECT_EQ(Key(d, VK_UP), 8);
         {
           std::lock_guard guard(d.ChartLock());
           d.Chart().SetVisibleCount(32);
         }
         EXPECT_EQ(Key(d, VK_DOWN), 64);
         EXPECT_EQ(Key(d, VK_DOWN), 128);
         EXPECT_EQ(Key(d, VK_DOWN), 128);
         // Moving the cursor left makes a cursor line, which GetCursorLine must then report.
         Key(d, VK_LEFT);
         platform::Rect line;
         {
           std::lock_guard guard(d.ChartLock());
           EXPECT_TRUE(d.Chart().GetCursorLine(line));
           // Sized below the menu bar: client width by the usable height.
           EXPECT_EQ(d.Chart().GetRect().Width(), d.ClientRect().Width());
           EXPECT_EQ(d.Chart().GetRect().Height(), 320 - 2 * MenuBar::Height());
         }
         // The next step expects the chart to be gone and a second entry in main->charts.
         PressKey(VK_RETURN);
         return true;
       }},
      {"Enter asks for the time-share of the same row and leaves no command",
       [&] {
         // The first entry in main->charts comes from OpenRow0. Enter must add exactly one more
         // entry and leave main->traded empty.
         if (Chart() != nullptr || main->charts.size() != 2) return false;
         EXPECT_EQ(main->charts[1], std::make_pair(false, 0));
         EXPECT_TRUE(main->traded.empty());
         return true;
       }},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
  // `failed` is read after the run, so problems recorded inside steps also fail the test.
  EXPECT_FALSE(failed);
}

TEST_F(KLineDialogTest, PeriodCommandsRequestTheirKindAndMultiplierAndStaleRepliesAreDropped) {
  {
    // Three custom periods, one that names no usable period, and enough
    // entries that the 102nd gets no command.
    std::string file =
        Record("分钟线", 2, 15) + Record("5分钟线", 3, 3) + Record("日线", 2 + 2, 2) + Record("周", 5, 3);
    // Indices 4 to 101 add 98 records named "x", so the file holds 102 records in all. Their
    // multipliers cycle through 1 to 20: index 4 gives 5, index 19 gives 20 and index 20 gives 1.
    for (int i = 4; i < 102; ++i) file += Record("x", 2, 1 + i % 20);
    // Written before Run, so the chart opened by OpenRow0 reads these records.
    std::ofstream(dir->Path() / "SelfKLine.dat", std::ios::binary) << file;
  }
  struct Case {
    int command;
    uint8_t kind;
    int multiplier;
  };
  // Built-in period commands must set multiplier 1. Commands from 31000 up take the kind and
  // multiplier of the file record at the same index, so 31001 must give kind 3 times 3.
  const Case cases[] = {{0x8082, 2, 1}, {0x8083, 3, 1}, {0x8086, 4, 1}, {32807, 5, 1}, {32808, 6, 1},
                        {32809, 7, 1},  {31000, 2, 15}, {31001, 3, 3},  {31002, 4, 2}};
  std::vector<Step> steps{OpenRow0(), ChartWithBars()};
  steps.push_back({"custom entries in the period menu", [&] {
                     // The period submenu is found by its text. Its first three items come before
                     // the custom entries.
                     Menu* periods = MenuBar::Of(Chart()->Handle())->GetMenu(0)->FindSubMenuByText(u"K线周期");
                     // 3 fixed items plus one item for each of the 102 records. Each record is
                     // listed, but only the first 101 get ids, which run from 31000 to 31100.
                     EXPECT_EQ(periods->GetItemCount(), 3 + 102);
                     EXPECT_EQ(periods->GetItemText(3), u"分钟线");
                     EXPECT_EQ(periods->GetItemId(3), 31000);
                     EXPECT_EQ(periods->GetItemId(3 + 100), 31100);
                     // The 102nd entry is listed with id 0, so nothing can select it.
                     EXPECT_EQ(periods->GetItemId(3 + 101), 0);
                     return true;
                   }});
  for (const Case& c : cases) {
    // Each case adds two steps: the first checks kind and multiplier synchronously, the second
    // waits for the matching request. The case is captured by value because the steps run after
    // the loop has finished.
    steps.push_back({"period " + std::to_string(c.command), [&, c] {
                       server->ControlLast("CLEAR");
                       Send(*Chart(), c.command);
                       EXPECT_EQ(Chart()->PeriodKind(), c.kind);
                       EXPECT_EQ(Chart()->Multiplier(), c.multiplier);
                       return true;
                     }});
    steps.push_back({"request of " + std::to_string(c.command), [&, c] {
                       auto requests = FramesOf(session::KIND_HISTORY);
                       // Bars coming back means the reply to this command has been applied. Only
                       // then is the single-request check meaningful.
                       if (requests.empty() || Bars(*Chart()) == 0) return false;
                       EXPECT_EQ(requests.size(), 1u);
                       EXPECT_EQ(static_cast<uint8_t>(requests[0].Body()[3]), c.kind);
                       EXPECT_EQ(requests[0].Body().substr(44), KLineText(c.multiplier));
                       return true;
                     }});
  }
  steps.push_back({"the same period, an unusable one and the 102nd send nothing", [&] {
                     charts::CKLineDlg& d = *Chart();
                     server->ControlLast("CLEAR");
                     // After the last case the chart is already on kind 4 times 2, so 31002 must
                     // not ask again.
                     Send(d, 31002);  // the current period
                     Send(d, 31003);  // weekly bars times 3: not a custom period
                     Send(d, 31101);  // past the custom commands
                     // None of the three commands changes the period, so the chart keeps kind 4
                     // times 2 from 31002.
                     EXPECT_EQ(d.PeriodKind(), 4);
                     EXPECT_EQ(d.Multiplier(), 2);
                     Send(d, 0x8082);
                     return true;
                   }});
  // Exactly one history frame since CLEAR, and it is kind 2 from 0x8082. This shows that the three
  // earlier commands sent nothing.
  steps.push_back({"only the last command asked", [&] {
                     auto requests = FramesOf(session::KIND_HISTORY);
                     if (requests.empty() || Bars(*Chart()) == 0) return false;
                     EXPECT_EQ(requests.size(), 1u);
                     EXPECT_EQ(static_cast<uint8_t>(requests[0].Body()[3]), 2);
                     return true;
                   }});
  // Calls OnHistoryData directly. A kind-4 payload arrives while the chart is on kind 2, and a
  // kind-2 payload arrives on a connection id one below the current one. Neither may change the
  // bar count.
  steps.push_back({"a reply of another kind and one on a superseded connection are dropped", [&] {
                     charts::CKLineDlg& d = *Chart();
                     const int before = Bars(d);
                     const std::string other = HistoryPayload(4, 3);
                     const std::string same = HistoryPayload(2, 3);
                     d.OnHistoryData(d.HistoryConnection(), session::KIND_HISTORY, static_cast<int>(other.size()),
                                     reinterpret_cast<const uint8_t*>(other.data()));
                     d.OnHistoryData(session::ConnHandle{d.HistoryConnection().id - 1}, session::KIND_HISTORY,
                                     static_cast<int>(same.size()), reinterpret_cast<const uint8_t*>(same.data()));
                     EXPECT_EQ(Bars(d), before);
                     return true;
                   }});
  // Holds replies for 3 s and sends ten alternating period commands: even i sends 0x8083, odd i
  // sends 0x8082, and the last is 0x8082. It then stops the delay and settles on 0x8086.
  steps.push_back({"ten changes while replies are held", [&] {
                     charts::CKLineDlg& d = *Chart();
                     server->ControlLast("SET delay 3000");
                     for (int i = 0; i < 10; ++i) Send(d, i % 2 ? 0x8082 : 0x8083);
                     server->ControlLast("SET delay 0");
                     Send(d, 0x8086);
                     return true;
                   }});
  // Only the last command's kind 4 may end up in the chart, with bars drawn.
  steps.push_back({"the engine still serves", [&] { return Bars(*Chart()) > 0 && Chart()->PeriodKind() == 4; }});
  steps.push_back({"at most the list's and one history connection stay", [&] {
                     const std::string c = server->ControlLast("CONNECTIONS");
                     // The CONNECTIONS reply starts with "OK" and a count. Either one or two open
                     // connections passes.
                     return c.rfind("OK 1", 0) == 0 || c.rfind("OK 2", 0) == 0;
                   }});
  steps.push_back({"close", [&] {
                     // 0x807A closes the chart. The next step waits for the main dialog to be in
                     // the foreground again.
                     Send(*Chart(), 0x807A);
                     return true;
                   }});
  steps.push_back({"back in the list", [&] { return Chart() == nullptr && Foreground() == main.get(); }});
  steps.push_back(EndWith(*main, IDCANCEL));
  EXPECT_EQ(Run(std::move(steps)), IDCANCEL);
  EXPECT_FALSE(failed);
}

// A one-head tick with one update, as the list's feed pushes it.
std::string TickPayload(uint16_t market, std::string_view code, uint32_t time) {
  // Wraps the shared chart-test builder with a fixed head count, update count and update list.
  // Only market, code and time vary between cases.
  return chartstest::TickPayload(1, market, code, time, 1, {{4, 1234}});
}

// A one-record snapshot.
std::string SnapshotPayload(uint16_t market, std::string_view code, uint32_t time) {
  // Only the server time is set on the body. That time is the value the checks below read back
  // from the chart's quote.
  session::QuoteBody body;
  body.SetServerTime(time);
  return chartstest::SnapshotPayload(market, code, body);
}

TEST_F(KLineDialogTest, PushesNamingAnotherInstrumentAreNotAppliedAndALongReplyKeepsItsNewestBars) {
  int result = Run({
      OpenRow0(),
      ChartWithBars(),
      {"list pushes still in flight for other rows leave the panel alone",
       [&] {
         charts::CKLineDlg& d = *Chart();
         const uint16_t market = main->Rows().Row(0).Market();
         const std::string code(main->Rows().Row(0).QuoteCode());
         // Reads the quote's server time under ChartLock. It is the only sign the checks use of
         // whether a push was applied.
         auto time = [&] {
           std::lock_guard guard(d.ChartLock());
           return d.Chart().GetQuote().ServerTime();
         };
         // Later than any time the server pushes, so its own pushes cannot
         // be mistaken for ours.
         uint32_t t = 4'200'000'000u;
         // The code differs from the row's in its last character only: "...1" becomes "...X" and
         // "...X" becomes "...Y".
         std::string other = code;
         other.back() = other.back() == 'X' ? 'Y' : 'X';
         struct Case {
           const char* what;
           uint16_t kind;
           uint16_t market;
           std::string code;
           bool applied;
         };
         const Case cases[] = {
             {"tick, other market", session::KIND_TICK, static_cast<uint16_t>(market + 1), code, false},
             {"tick, other code", session::KIND_TICK, market, other, false},
             {"tick, own instrument", session::KIND_TICK, market, code, true},
             {"snapshot, other market", session::KIND_QUOTE, static_cast<uint16_t>(market + 1), code, false},
             {"snapshot, other code", session::KIND_QUOTE, market, other, false},
             {"snapshot, own instrument", session::KIND_QUOTE, market, code, true},
         };
         for (const Case& c : cases) {
           // A fresh time for each case, from 4,200,000,060 to 4,200,000,360. A push that is not
           // applied leaves an earlier, smaller time, so equality tells the two outcomes apart.
           t += 60;
           const std::string p =
               c.kind == session::KIND_TICK ? TickPayload(c.market, c.code, t) : SnapshotPayload(c.market, c.code, t);
           // Delivered on the chart's own realtime connection, so only the market and code in the
           // payload can cause a push to be refused.
           d.OnData(d.GetConnection(), c.kind, static_cast<int>(p.size()), reinterpret_cast<const uint8_t*>(p.data()));
           EXPECT_EQ(time() == t, c.applied) << c.what;
         }
         return true;
       }},
      {"a reply of more than 65,535 bars keeps its newest",
       [&] {
         charts::CKLineDlg& d = *Chart();
         // 65,636 bars: counted in 16 bits they would be 100.
         const int count = 65536 + 100;
         const std::string reply = HistoryPayload(d.PeriodKind(), count);
         {
           std::lock_guard guard(d.ChartLock());
           // Cleared first, so the count checked below comes from this reply alone.
           d.Chart().ResetBars();
         }
         d.OnHistoryData(d.HistoryConnection(), session::KIND_HISTORY, static_cast<int>(reply.size()),
                         reinterpret_cast<const uint8_t*>(reply.data()));
         std::lock_guard guard(d.ChartLock());
         const uint16_t n = d.Chart().GetBarCount();
         // 128 bars are kept, not the 100 that a 16-bit count would give.
         EXPECT_EQ(n, 128);
         if (n > 0) {
           // The newest bar survives: its time is 3,900,000,000 + 65,635 × 60 = 3,903,938,100.
           EXPECT_EQ(d.Chart().GetBars()[n - 1].time, 3'900'000'000u + static_cast<uint32_t>(count - 1) * 60);
         }
         return true;
       }},
      {"close",
       [&] {
         Send(*Chart(), 0x807A);
         return true;
       }},
      {"back in the list", [&] { return Chart() == nullptr && Foreground() == main.get(); }},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(KLineDialogTest, HistoryErrorShowsItsCodeAndAFailedOrEmptyHistoryStillSubscribes) {
  // Set before the run, so the first history request is answered with error 7. HistoryErrorBox(7)
  // is the fixture step that waits for the box for that code.
  server->ControlLast("SET history-error 7");
  uint32_t snapshotTime = 0;
  int result = Run({
      OpenRow0(),
      HistoryErrorBox(7),
      {"subscribed all the same",
       [&] {
         // The list's emptied subscription comes first.
         auto subs = FramesOf(session::KIND_QUOTE);
         // Retries until the last subscription is the chart's one-item subscription, which shows
         // that the refused history still led to a subscription.
         if (subs.empty() || Chart() == nullptr || platform::GetU16(subs.back().Body().data() + 3) != 1) return false;
         EXPECT_EQ(Bars(*Chart()), 0);
         return true;
       }},
      {"the panel follows the pushes",
       [&] {
         charts::CKLineDlg& d = *Chart();
         auto time = [&] {
           std::lock_guard guard(d.ChartLock());
           return d.Chart().GetQuote().ServerTime();
         };
         // The snapshot first, then pushed rounds move the server's clock.
         if (snapshotTime == 0) {
           snapshotTime = time();
           return false;
         }
         if (time() <= snapshotTime) {
           server->ControlLast("PUSH");
           return false;
         }
         // Clears the error and makes the next reply hold no records. CLEAR comes before 0x8082,
         // so the next step sees only what that command sends.
         server->ControlLast("SET history-error 0");
         server->ControlLast("SET history-records 0");
         server->ControlLast("CLEAR");
         Send(*Chart(), 0x8082);
         return true;
       }},
      {"an empty reply draws nothing and subscribes",
       [&] {
         auto subs = FramesOf(session::KIND_QUOTE);
         if (subs.empty()) return false;
         // After the empty reply the first subscription goes to the list's connection and no bars
         // are drawn.
         EXPECT_EQ(subs[0].conn, listConn);
         EXPECT_EQ(Bars(*Chart()), 0);
         // After 32811, the next step waits for the chart to be gone.
         Send(*Chart(), 32811);
         return true;
       }},
      {"back in the list", [&] { return Chart() == nullptr && Foreground() == main.get(); }},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

// The server closes the history connection before its reply: no bars, and
// the instrument is subscribed all the same, so the panel follows pushes.
TEST_F(KLineDialogTest, HistoryConnectionClosedBeforeItsReplyStillSubscribes) {
  int result = Run({
      {"the list filled, then replies held",
       [&] {
         if (!ListFilled()) return false;
         // A 60 s delay holds the history reply well past this test's remaining steps.
         server->ControlLast("SET delay 60000");
         return true;
       }},
      OpenRow0(),
      {"the history request held; its connection dropped",
       [&] {
         auto requests = FramesOf(session::KIND_HISTORY);
         if (requests.empty() || Chart() == nullptr) return false;
         // Drops the connection that carried the last history request. The server answers "OK"
         // when it knows that connection.
         EXPECT_EQ(server->ControlLast("DROP " + requests.back().conn), "OK");
         return true;
       }},
      {"subscribed on the list's connection",
       [&] {
         // The list's emptied subscription comes first.
         auto subs = FramesOf(session::KIND_QUOTE);
         // Retries until the last subscription has count 1, the chart's single item.
         if (subs.empty() || platform::GetU16(subs.back().Body().data() + 3) != 1) return false;
         EXPECT_EQ(subs.back().conn, listConn);
         EXPECT_EQ(Bars(*Chart()), 0);
         // The delay is reset before closing, so the main dialog's requests that follow are not
         // held.
         server->ControlLast("SET delay 0");
         Send(*Chart(), 0x807A);
         return true;
       }},
      {"back in the list", [&] { return Chart() == nullptr && Foreground() == main.get(); }},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(KLineDialogTest, TradeTapsAndTheTradeButtonLeaveTheirCommandsAndTheListResubscribes) {
  struct Case {
    const char* name;
    // A tap at {0, 0} is not made; x == 0 selects the trade button instead.
    platform::Point tap;  // {0, 0}: the trade button
    const char16_t* side;
  };
  // Points in the chart's 240-wide client area. A tap in the ask rows must give side B, a tap in
  // the bid rows side C, and the button side B.
  const Case cases[] = {
      {"ask rows", {210, 90}, u"B"},
      {"bid rows", {210, 155}, u"C"},
      {"trade button", {0, 0}, u"B"},
  };
  std::vector<Step> steps;
  // Each case opens the chart again. The tap or the button closes the chart and adds one command
  // to main->traded.
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Copied so that each step's lambda holds its own case.
    const Case c = cases[i];
    steps.push_back(OpenRow0());
    steps.push_back(ChartWithBars());
    steps.push_back({std::string("tap on the ") + c.name, [&, c] {
                       charts::CKLineDlg& d = *Chart();
                       EXPECT_EQ(d.ClientRect().Width(), 240);
                       server->ControlLast("CLEAR");
                       // 0x807D is the trade button's command.
                       if (c.tap.x == 0)
                         Send(d, 0x807D);
                       else
                         TapWindow(d, c.tap, false);
                       return true;
                     }});
    steps.push_back({std::string("command of the ") + c.name, [&, c, i] {
                       // Entry i is this case's command, because each earlier case added exactly
                       // one.
                       if (Chart() != nullptr || main->traded.size() != i + 1) return false;
                       const auto& row = main->Rows().Row(0);
                       // The format is Entrust|market|trade code|side|0. The market is printed in
                       // decimal, and the trade code is converted from GBK.
                       EXPECT_EQ(main->traded[i], u"Entrust|" + platform::Utf8ToWide(std::to_string(row.Market())) +
                                                      u"|" + session::GbkToWide(row.TradeCode()) + u"|" + c.side +
                                                      u"|0");
                       return true;
                     }});
    steps.push_back({std::string("list resubscribed after the ") + c.name, [&] {
                       auto subs = FramesOf(session::KIND_QUOTE);
                       if (subs.empty()) return false;
                       EXPECT_EQ(subs.back().conn, listConn);
                       // Done when the last subscription covers every row again, on the list's
                       // connection.
                       return platform::GetU16(subs.back().Body().data() + 3) == main->Rows().Count();
                     }});
  }
  steps.push_back(EndWith(*main, IDCANCEL));
  EXPECT_EQ(Run(std::move(steps)), IDCANCEL);
  EXPECT_FALSE(failed);
  // One chart request per case, made by the three openings.
  EXPECT_EQ(main->charts.size(), std::size(cases));
}

// A market number of 128 or more (its low byte's top bit set) prints as the
// number it is in every trade command: the chart's taps, its trade button and
// the main dialog's.
TEST_F(KLineDialogTest, TradeCommandsPrintAMarketAbove127Unsigned) {
  constexpr uint16_t kMarket = 200;
  // The list gets one instrument on market 200, through the code table and the self-select file.
  // The file holds a 16-bit market and a 9-byte code field.
  session::CodeRecord code;
  code.SetMarket(kMarket);
  code.SetName(Gbk("测试"));
  code.SetTradeCode("zz0805");
  code.SetQuoteCode("ZZ0805");
  codes.ReplaceMarketCodes(kMarket, &code, &code + 1);
  dir->Write("SelfSelectCode.dat", U16(kMarket) + Field("ZZ0805", 9));
  {
    // The market's trading times: a copy of the first market's.
    std::string times = dir->Read("MarTimesEx.dat");
    // The file must hold at least one record after the header, because the first record is copied.
    ASSERT_GT(times.size(), session::CMarketTimeTable::kHeaderSize + session::MarketTimeRecord::kSize);
    session::MarketTimeRecord r =
        session::MarketTimeRecord::FromBytes(times.data() + session::CMarketTimeTable::kHeaderSize);
    ASSERT_TRUE(r.IsMarketRecord());
    r.SetMarket(kMarket);
    const uint16_t count = platform::GetU16(times.data());
    // Cuts the file to its header and `count` records, which drops any bytes after them, then
    // appends the copy and raises the count. A count of 5 becomes 6.
    times.resize(session::CMarketTimeTable::kHeaderSize + count * session::MarketTimeRecord::kSize);
    times.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
    platform::PutU16(times.data(), static_cast<uint16_t>(count + 1));
    dir->Write("MarTimesEx.dat", times);
  }
  struct Case {
    const char* name;
    platform::Point tap;  // {0, 0}: the trade button
    const char16_t* command;
  };
  const Case cases[] = {
      {"ask rows", {239, 107}, u"Entrust|200|zz0805|B|0"},
      {"bid rows", {180, 140}, u"Entrust|200|zz0805|C|0"},
      {"trade button", {0, 0}, u"Entrust|200|zz0805|B|0"},
  };
  std::vector<Step> steps;
  steps.push_back({"the main dialog's trade command", [&] {
                     // Waits for the list to hold exactly the one instrument, then selects and
                     // focuses row 0 before the main dialog's own trade command, 32893.
                     if (main->Rows().Count() != 1 || main->List().GetItemCount() != 1) return false;
                     main->List().SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
                     main->List().SetSelectionMark(0);
                     Command(32893);
                     return true;
                   }});
  steps.push_back({"printed unsigned", [&] {
                     if (main->traded.size() != 1) return false;
                     EXPECT_EQ(main->traded[0], u"Entrust|200|zz0805|B|0");
                     return true;
                   }});
  // Each case reopens the chart and confirms the history error box before the tap.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case c = cases[i];
    steps.push_back({std::string("open for the ") + c.name, [&] {
                       main->List().SetSelectionMark(0);
                       Command(32891);
                       return true;
                     }});
    // The server knows no such instrument: its history is refused.
    steps.push_back(HistoryErrorBox(2));
    steps.push_back({std::string("tap on the ") + c.name, [&, c] {
                       charts::CKLineDlg* d = Chart();
                       if (d == nullptr) return false;
                       EXPECT_EQ(d->ClientRect().Width(), 240);
                       if (c.tap.x == 0)
                         Send(*d, 0x807D);
                       else
                         TapWindow(*d, c.tap, false);
                       return true;
                     }});
    steps.push_back({std::string("command of the ") + c.name, [&, c, i] {
                       // Entry i + 1, because entry 0 is the main dialog's own command.
                       if (Chart() != nullptr || main->traded.size() != i + 2) return false;
                       EXPECT_EQ(main->traded[i + 1], c.command);
                       return true;
                     }});
  }
  steps.push_back(EndWith(*main, IDCANCEL));
  EXPECT_EQ(Run(std::move(steps)), IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(KLineDialogTest, DroppedRealtimeConnectionIsReopenedSignedInAndHandedBack) {
  std::string newConn;
  int32_t storedId = 0;
  bool dropAtHandBack = false;
  // A hook called when the chart hands its connection back. When armed, it drops that connection
  // and then waits up to 10 s for the chart to mark the loss.
  main->beforeHandBack = [&](charts::CKLineDlg& d) {
    if (!dropAtHandBack) return;
    server->ControlLast("DROP " + newConn);
    // The chart has stopped reconnecting: it only marks the loss.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!d.ConnectionLost() && Clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(d.ConnectionLost());
  };
  int result = Run({
      OpenRow0(),
      ChartWithBars(),
      {"drop the list's connection",
       [&] {
         server->ControlLast("CLEAR");
         // The id is taken before the drop, so the new sign-in can be checked for carrying it.
         storedId = main->SessionId();
         EXPECT_EQ(server->ControlLast("DROP " + listConn), "OK");
         return true;
       }},
      {"sign-in with the stored id and one-item subscription on a new connection",
       [&] {
         auto logins = FramesOf(session::KIND_LOGIN);
         auto subs = FramesOf(session::KIND_QUOTE);
         if (logins.empty() || subs.empty()) return false;
         EXPECT_EQ(logins.size(), 1u);
         newConn = logins[0].conn;
         EXPECT_NE(newConn, listConn);
         // Offset 63 of the sign-in body carries the old session id. After the sign-in the main
         // dialog holds a different, new id.
         EXPECT_EQ(platform::GetI32(logins[0].Body().data() + 63), storedId);
         EXPECT_NE(main->SessionId(), storedId) << "the new id is stored";
         EXPECT_EQ(subs.back().conn, newConn);
         EXPECT_EQ(platform::GetU16(subs.back().Body().data() + 3), 1);
         server->ControlLast("CLEAR");
         // The chart is closed on its new connection. The next step expects the list's
         // subscription there.
         Send(*Chart(), 0x807A);
         return true;
       }},
      {"the list on the new connection",
       [&] {
         auto subs = FramesOf(session::KIND_QUOTE);
         if (subs.empty() || Chart() != nullptr) return false;
         EXPECT_EQ(subs.back().conn, newConn);
         // Done once the last subscription covers every row of the list.
         return platform::GetU16(subs.back().Body().data() + 3) == main->Rows().Count();
       }},
      {"open again, to be dropped at the hand-back",
       [&] {
         // Arms the hook and makes the new connection the list's, for the chart opened next.
         dropAtHandBack = true;
         listConn = newConn;
         main->List().SetSelectionMark(0);
         Command(32891);
         return true;
       }},
      ChartWithBars(),
      {"close",
       [&] {
         server->ControlLast("CLEAR");
         Send(*Chart(), 0x807A);
         return true;
       }},
      {"the main dialog reconnects and fills its list",
       [&] {
         auto logins = FramesOf(session::KIND_LOGIN);
         // The drop at hand-back makes the main dialog sign in once more, on a connection other
         // than the dropped one.
         if (logins.empty() || Chart() != nullptr) return false;
         EXPECT_EQ(logins.size(), 1u);
         EXPECT_NE(logins[0].conn, newConn);
         dropAtHandBack = false;
         listConn = logins[0].conn;
         // With refuse-login set, the chart's attempt to sign in after the next drop is refused.
         server->ControlLast("SET refuse-login 3");
         main->List().SetSelectionMark(0);
         Command(32891);
         return true;
       }},
      ChartWithBars(),
      {"drop under a refusing server",
       [&] {
         server->ControlLast("CLEAR");
         server->ControlLast("DROP " + listConn);
         return true;
       }},
      {"refused: closed and lost, no second attempt",
       [&] {
         // Waits for a sign-in frame, the chart's loss flag and then zero open connections on the
         // server. A single sign-in frame shows there was no second attempt.
         if (FramesOf(session::KIND_LOGIN).empty() || !Chart()->ConnectionLost()) return false;
         // The server sees the chart's close a moment after the chart made it.
         if (server->ControlLast("CONNECTIONS").rfind("OK 0", 0) != 0) return false;
         EXPECT_EQ(FramesOf(session::KIND_LOGIN).size(), 1u);
         // Refusal is switched off before closing, so the main dialog can sign in and fill its
         // list in the next step.
         server->ControlLast("SET refuse-login -1");
         Send(*Chart(), 0x807A);
         return true;
       }},
      {"the main dialog signs in again", [&] { return Chart() == nullptr && ListFilled(); }},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(KLineDialogTest, ServerThatClosesAtOnceIsRetriedAboutASecondApart) {
  int result = Run({
      OpenRow0(),
      ChartWithBars(),
      {"every connection closes after its first message",
       [&] {
         // With close-after 1, every new connection closes after its first message. Dropping the
         // list's connection then starts the chart's repeated attempts.
         server->ControlLast("SET close-after 1");
         server->ControlLast("CLEAR");
         server->ControlLast("DROP " + listConn);
         return true;
       }},
      {"three attempts",
       [&] {
         std::vector<int64_t> at;
         // f.ms is the time the server recorded each sign-in frame, in milliseconds.
         for (const Frame& f : FramesOf(session::KIND_LOGIN)) at.push_back(f.ms);
         if (at.size() < 3) return false;
         for (size_t i = 1; i < at.size(); ++i) {
           // Gaps between consecutive attempts must be at least 800 ms and at most 5000 ms.
           EXPECT_GE(at[i] - at[i - 1], 800) << i;
           EXPECT_LE(at[i] - at[i - 1], 5000) << i;
         }
         // Closing is allowed again before the chart is closed, so the list can come back. The
         // step's third field gives it up to 20 s.
         server->ControlLast("SET close-after 0");
         Send(*Chart(), 0x807A);
         return true;
       },
       std::chrono::milliseconds(20000)},
      {"the list is live again", [&] { return Chart() == nullptr && ListFilled(); }},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

// The main dialog waits out a reconnect pause when the chart opens: the
// chart opens the one connection, and the main dialog's timer none.
TEST_F(KLineDialogTest, ChartOpenedDuringTheMainDialogsReconnectPauseLeavesOneConnection) {
  // Two reconnect pauses of 1.5 s for the main dialog.
  UsePauses({std::chrono::milliseconds(1500), std::chrono::milliseconds(1500)});
  main->realCharts = true;
  Clock::time_point opened;
  std::string chartConn;
  int result = Run({
      {"filled",
       [&] {
         if (!ListFilled()) return false;
         auto seen = ConnectionsSeen();
         if (seen.size() != 1) return false;
         listConn = *seen.begin();
         // The drop, made while every connection closes at once, sends the main dialog into its
         // reconnect pause.
         server->ControlLast("SET close-after 1");
         server->ControlLast("DROP " + listConn);
         return true;
       }},
      {"the main dialog waits to reconnect",
       [&] {
         // The chart is opened only while the main dialog is waiting. close-after is switched off
         // first so the chart's connection stays open.
         if (!main->Pacer().Waiting()) return false;
         server->ControlLast("SET close-after 0");
         server->ControlLast("CLEAR");
         main->List().SetSelectionMark(0);
         Command(32891);
         opened = Clock::now();
         return true;
       }},
      ChartWithBars(),
      {"past the main dialog's pause", [&] { return Clock::now() - opened > std::chrono::milliseconds(2500); }},
      {"one sign-in, followed by the chart",
       [&] {
         auto logins = FramesOf(session::KIND_LOGIN);
         EXPECT_EQ(logins.size(), 1u);
         if (logins.empty()) return true;
         chartConn = logins[0].conn;
         auto subs = FramesOf(session::KIND_QUOTE);
         EXPECT_FALSE(subs.empty());
         if (!subs.empty()) {
           EXPECT_EQ(subs.back().conn, chartConn);
         }
         // The server holds exactly one connection, the chart's.
         EXPECT_EQ(server->ControlLast("CONNECTIONS"), "OK 1 " + chartConn);
         Send(*Chart(), 0x807A);
         return true;
       }},
      {"handed back and the list subscribed on it",
       [&] {
         auto subs = FramesOf(session::KIND_QUOTE);
         // Waits for a subscription other than the chart's single item, on the chart's connection,
         // with still only one sign-in recorded.
         if (Chart() != nullptr || subs.empty() || platform::GetU16(subs.back().Body().data() + 3) == 1) return false;
         EXPECT_EQ(subs.back().conn, chartConn);
         EXPECT_EQ(FramesOf(session::KIND_LOGIN).size(), 1u);
         return ListFilled();
       }},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

// The custom-period dialog from the chart's menu: add, replace, refuse,
// delete, save, cancel and a failed save; the entries show in the next
// chart's menu, not in the open one's.
TEST_F(KLineDialogTest, CustomPeriodDialogEditsAndSavesTheFileForTheNextChart) {
  const auto file = dir->Path() / "SelfKLine.dat";
  // Two records and ten bytes that make no third.
  const std::string original = Record("A15", 2, 15) + Record("B3", 3, 3) + std::string(10, 'z');
  std::ofstream(file, std::ios::binary) << original;
  auto readFile = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Null unless the custom-period dialog is in the foreground.
  auto setDlg = [this]() { return dynamic_cast<charts::CKLineSetDlg*>(Foreground()); };
  // PostMessage only queues the click, so the step returns at once and the next step waits for the
  // result.
  auto click = [](charts::CKLineSetDlg& d, int id) {
    PostMessage(d.Handle(), WM_COMMAND, MakeWParam(static_cast<unsigned>(id), BN_CLICKED), 0);
  };
  // Combo index 0 gives base kind 2 and index 1 gives kind 3, as the checks after the adds show.
  auto fill = [](charts::CKLineSetDlg& d, const char16_t* name, int base, const char16_t* multiplier) {
    d.SetDlgItemText(charts::CKLineSetDlg::kName, name);
    d.Item<ComboBox>(charts::CKLineSetDlg::kBase)->SetCurSel(base);
    d.SetDlgItemText(charts::CKLineSetDlg::kMultiplier, multiplier);
  };
  auto periodMenu = [this] { return MenuBar::Of(Chart()->Handle())->GetMenu(0)->FindSubMenuByText(u"K线周期"); };
  struct Refusal {
    const char16_t* name;
    const char16_t* multiplier;
    const char16_t* text;
  };
  // Multipliers 21 and 0 get the same refusal text. An 11-character name gets its own.
  const Refusal refusals[] = {{u"C", u"21", u"最大倍数不超过20."},
                              {u"C", u"0", u"最大倍数不超过20."},
                              {u"ABCDEFGHIJK", u"2", u"名称不能超过10个字符!"}};
  std::vector<Step> steps{OpenRow0(), ChartWithBars()};
  steps.push_back({"open the dialog", [&] {
                     EXPECT_EQ(periodMenu()->GetItemCount(), 3 + 2);
                     // 32832 opens the custom-period dialog from the chart.
                     PostMessage(Chart()->Handle(), WM_COMMAND, MakeWParam(32832, 0), 0);
                     return true;
                   }});
  steps.push_back({"two records listed; add one", [&] {
                     charts::CKLineSetDlg* d = setDlg();
                     if (d == nullptr) return false;
                     EXPECT_EQ(d->Item<ListBox>(charts::CKLineSetDlg::kList)->GetCount(), 2);
                     fill(*d, u"Min15", 0, u"15");
                     click(*d, charts::CKLineSetDlg::kAdd);
                     return true;
                   }});
  steps.push_back({"added; the same name in capitals replaces it", [&] {
                     charts::CKLineSetDlg* d = setDlg();
                     // Retries until the posted Add has been handled and a third record exists.
                     if (d->Records().size() != 3) return false;
                     EXPECT_EQ(d->Records()[2].baseKind, 2);
                     EXPECT_EQ(d->Records()[2].multiplier, 15);
                     // "MIN15" differs from "Min15" only in case, so it must replace record 2
                     // instead of adding a fourth.
                     fill(*d, u"MIN15", 1, u"3");
                     click(*d, charts::CKLineSetDlg::kAdd);
                     return true;
                   }});
  steps.push_back({"replaced in place", [&] {
                     charts::CKLineSetDlg* d = setDlg();
                     if (d->Records()[2].baseKind != 3) return false;
                     EXPECT_EQ(d->Records().size(), 3u);
                     EXPECT_EQ(d->Records()[2].multiplier, 3);
                     // The list keeps its entry; the record takes the new name.
                     EXPECT_EQ(d->Item<ListBox>(charts::CKLineSetDlg::kList)->GetText(2), u"Min15");
                     return true;
                   }});
  for (const Refusal& r : refusals) {
    // Each refusal is two steps: fill and click, then wait for the 提示 box, check its text and
    // answer it.
    steps.push_back({"refuse", [&, r] {
                       charts::CKLineSetDlg* d = setDlg();
                       if (d == nullptr) return false;
                       fill(*d, r.name, 0, r.multiplier);
                       click(*d, charts::CKLineSetDlg::kAdd);
                       return true;
                     }});
    steps.push_back({"refusal box", [&, r] {
                       Window* box = ForegroundWithCaption(u"提示");
                       if (box == nullptr) return false;
                       EXPECT_EQ(BoxText(*box), r.text);
                       Answer(*box, IDOK);
                       return true;
                     }});
  }
  steps.push_back({"delete the first, then save", [&] {
                     charts::CKLineSetDlg* d = setDlg();
                     if (d == nullptr) return false;
                     EXPECT_EQ(d->Records().size(), 3u);
                     // Deleting row 0 removes "A15". Delete and Save are posted in that order, so
                     // the dialog handles them in that order.
                     d->Item<ListBox>(charts::CKLineSetDlg::kList)->SetCurSel(0);
                     click(*d, charts::CKLineSetDlg::kDelete);
                     click(*d, charts::CKLineSetDlg::kSave);
                     return true;
                   }});
  steps.push_back({"saved as two 25-byte records; the open chart's menu unchanged", [&] {
                     if (setDlg() != nullptr || Chart() == nullptr) return false;
                     // The file now holds exactly two 25-byte records, and the 10 trailing bytes
                     // are gone. The open chart still lists its old entries, starting with "A15".
                     EXPECT_EQ(readFile(), Record("B3", 3, 3) + Record("MIN15", 3, 3));
                     EXPECT_EQ(periodMenu()->GetItemCount(), 3 + 2);
                     EXPECT_EQ(periodMenu()->GetItemText(3), u"A15");
                     PostMessage(Chart()->Handle(), WM_COMMAND, MakeWParam(32832, 0), 0);
                     return true;
                   }});
  steps.push_back({"add and cancel", [&] {
                     charts::CKLineSetDlg* d = setDlg();
                     if (d == nullptr) return false;
                     // Combo index 2. The record is added and then cancelled, so the file must
                     // stay as saved.
                     fill(*d, u"X", 2, u"4");
                     click(*d, charts::CKLineSetDlg::kAdd);
                     click(*d, charts::CKLineSetDlg::kCancel);
                     return true;
                   }});
  steps.push_back({"the file untouched; a file that cannot be replaced", [&] {
                     if (setDlg() != nullptr || Chart() == nullptr) return false;
                     EXPECT_EQ(readFile(), Record("B3", 3, 3) + Record("MIN15", 3, 3));
                     // The file is moved aside and a directory with a subdirectory is put in its
                     // place, so the next save cannot replace it.
                     std::filesystem::rename(file, dir->Path() / "kept.dat");
                     std::filesystem::create_directory(file);
                     std::filesystem::create_directory(file / "inside");
                     PostMessage(Chart()->Handle(), WM_COMMAND, MakeWParam(32832, 0), 0);
                     return true;
                   }});
  steps.push_back({"save fails", [&] {
                     charts::CKLineSetDlg* d = setDlg();
                     if (d == nullptr) return false;
                     click(*d, charts::CKLineSetDlg::kSave);
                     return true;
                   }});
  steps.push_back({"reported, and the dialog stays", [&] {
                     Window* box = ForegroundWithCaption(u"提示");
                     // Waits for the 提示 box that reports the failed save. The next step finds the
                     // dialog still open.
                     if (box == nullptr) return false;
                     Answer(*box, IDOK);
                     return true;
                   }});
  steps.push_back({"cancel after the failure", [&] {
                     charts::CKLineSetDlg* d = setDlg();
                     if (d == nullptr) return false;
                     click(*d, charts::CKLineSetDlg::kCancel);
                     return true;
                   }});
  steps.push_back({"close the chart", [&] {
                     if (Chart() == nullptr) return false;
                     // Restores the saved file before closing, so the next chart reads the two
                     // saved records.
                     std::filesystem::remove_all(file);
                     std::filesystem::rename(dir->Path() / "kept.dat", file);
                     Send(*Chart(), 0x807A);
                     return true;
                   }});
  steps.push_back(OpenRow0());
  steps.push_back(ChartWithBars());
  steps.push_back({"the next chart lists the saved entries", [&] {
                     Menu* periods = periodMenu();
                     // The chart opened next lists the saved records in order.
                     EXPECT_EQ(periods->GetItemCount(), 3 + 2);
                     EXPECT_EQ(periods->GetItemText(3), u"B3");
                     EXPECT_EQ(periods->GetItemText(4), u"MIN15");
                     Send(*Chart(), 0x807A);
                     return true;
                   }});
  steps.push_back({"back in the list", [&] { return Chart() == nullptr; }});
  steps.push_back(EndWith(*main, IDCANCEL));
  EXPECT_EQ(Run(std::move(steps)), IDCANCEL);
  EXPECT_FALSE(failed);
}

// Closed while its history request is outstanding: the reply that comes
// later finds no dialog (the sanitizer builds watch for a late callback).
TEST_F(KLineDialogTest, ClosingWithARequestOutstandingLeavesNoCallback) {
  Clock::time_point closed;
  int result = Run({
      {"hold replies, open",
       [&] {
         if (!ListFilled()) return false;
         // Replies are held for 1.5 s and CLEAR comes before opening, so the chart can be closed
         // while its history request is outstanding.
         server->ControlLast("SET delay 1500");
         main->List().SetSelectionMark(0);
         server->ControlLast("CLEAR");
         Command(32891);
         return true;
       }},
      {"close once asked",
       [&] {
         // Closed as soon as the history request has been recorded, before its held reply can
         // arrive.
         if (Chart() == nullptr || FramesOf(session::KIND_HISTORY).empty()) return false;
         Send(*Chart(), 0x807A);
         closed = Clock::now();
         return true;
       }},
      {"past the reply's time",
       [&] { return Chart() == nullptr && Clock::now() - closed > std::chrono::milliseconds(2000); }},
      {"the list is live",
       [&] {
         server->ControlLast("SET delay 0");
         return ListFilled();
       }},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

// Builds a 9-byte average-line record: a one-byte enabled flag, a 32-bit period at offset 1 and a
// 32-bit colour at offset 5.
std::string AverageRecord(uint8_t enabled, int32_t period, uint32_t colour) {
  std::string r(9, '\0');
  r[0] = static_cast<char>(enabled);
  platform::PutI32(r.data() + 1, period);
  platform::PutU32(r.data() + 5, colour);
  return r;
}

// The moving-average dialog from the chart's menu: refusals, colours, the
// list's texts; OK shows the lines at once and closing writes them; Cancel
// and a refused OK leave the chart's list.
TEST_F(KLineDialogTest, AverageDialogEditsTheLinesAndOkHandsThemToTheChart) {
  const auto file = dir->Path() / "AverageSet.dat";
  // Two enabled lines, period 5 with colour 0x123456 and period 10 with 0x00FFFF.
  const std::string original = AverageRecord(1, 5, 0x123456) + AverageRecord(1, 10, 0x00FFFF);
  std::ofstream(file, std::ios::binary) << original;
  auto readFile = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto avgDlg = [this]() { return dynamic_cast<charts::CSetAverageLineDlg*>(Foreground()); };
  auto click = [](charts::CSetAverageLineDlg& d, int id) {
    PostMessage(d.Handle(), WM_COMMAND, MakeWParam(static_cast<unsigned>(id), BN_CLICKED), 0);
  };
  // Reads the chart's average settings under ChartLock.
  auto chartLines = [this] {
    std::vector<charts::AverageLineSetting> lines;
    std::lock_guard guard(Chart()->ChartLock());
    Chart()->Chart().GetAverageSettings(lines);
    return lines;
  };
  // Each list row as its three column texts: period, colour name and shown state.
  auto texts = [](charts::CSetAverageLineDlg& d) {
    std::vector<std::vector<WString>> out;
    auto* list = d.Item<ListView>(charts::CSetAverageLineDlg::kList);
    for (int i = 0; i < list->GetItemCount(); ++i)
      out.push_back({list->GetItemText(i, 0), list->GetItemText(i, 1), list->GetItemText(i, 2)});
    return out;
  };
  // 32844 opens the moving-average dialog from the chart.
  auto open = [this] { PostMessage(Chart()->Handle(), WM_COMMAND, MakeWParam(32844, 0), 0); };
  struct Edit {
    const char* name;
    int button;
    int select;  // list row selected first, -1 none
    const char16_t* period;
    int colour;  // combo item, -1 none
    int hidden;
    std::vector<std::vector<WString>> expected;
  };
  // Each edit sets the selection, period, colour and hidden box, then clicks. Colour -1 lists as
  // 红, a duplicate period 7 is accepted, colour index 5 lists as 紫, and deleting row 2 drops the
  // first line of period 7.
  const Edit edits[] = {
      {"add with no colour",
       charts::CSetAverageLineDlg::kAdd,
       -1,
       u"7",
       -1,
       0,
       {{u"5", u"红", u"显示"}, {u"10", u"黄", u"显示"}, {u"7", u"红", u"显示"}}},
      {"add a duplicate, hidden",
       charts::CSetAverageLineDlg::kAdd,
       -1,
       u"7",
       0,
       1,
       {{u"5", u"红", u"显示"}, {u"10", u"黄", u"显示"}, {u"7", u"红", u"显示"}, {u"7", u"红", u"不显示"}}},
      {"modify row 1",
       charts::CSetAverageLineDlg::kModify,
       1,
       u"30",
       5,
       0,
       {{u"5", u"红", u"显示"}, {u"30", u"紫", u"显示"}, {u"7", u"红", u"显示"}, {u"7", u"红", u"不显示"}}},
      {"delete row 2",
       charts::CSetAverageLineDlg::kDelete,
       2,
       u"30",
       5,
       0,
       {{u"5", u"红", u"显示"}, {u"30", u"紫", u"显示"}, {u"7", u"红", u"不显示"}}},
  };
  std::vector<Step> steps{OpenRow0(), ChartWithBars()};
  steps.push_back({"open, cancel", [&] {
                     open();
                     return true;
                   }});
  steps.push_back(
      {"the file's lines listed; an unknown colour shows as 红 and keeps the combo", [&] {
         charts::CSetAverageLineDlg* d = avgDlg();
         if (d == nullptr) return false;
         EXPECT_EQ(texts(*d), (std::vector<std::vector<WString>>{{u"5", u"红", u"显示"}, {u"10", u"黄", u"显示"}}));
         auto* combo = d->Item<ComboBox>(charts::CSetAverageLineDlg::kColour);
         // Combo item 3 is chosen before the row click, to show that clicking a row leaves the
         // colour combo alone.
         combo->SetCurSel(3);
         auto* list = d->Item<ListView>(charts::CSetAverageLineDlg::kList);
         list->SetSelectionMark(0);
         // The click notification is built by hand with the list's handle and id. It is sent
         // synchronously, so the combo and period text can be read right after.
         ItemActivate n{{list->Handle(), charts::CSetAverageLineDlg::kList, NM_CLICK}, 0, 0, {}};
         SendMessage(d->Handle(), WM_NOTIFY, charts::CSetAverageLineDlg::kList, reinterpret_cast<LParam>(&n));
         EXPECT_EQ(combo->GetCurSel(), 3);
         EXPECT_EQ(d->GetDlgItemText(charts::CSetAverageLineDlg::kPeriod), u"5");
         PostMessage(d->Handle(), WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0);
         return true;
       }});
  steps.push_back({"cancelled: chart unchanged; open again", [&] {
                     if (avgDlg() != nullptr || Chart() == nullptr) return false;
                     // Cancel hands nothing to the chart: it still holds the file's two lines.
                     EXPECT_EQ(chartLines().size(), 2u);
                     open();
                     return true;
                   }});
  steps.push_back({"period 1 refused", [&] {
                     charts::CSetAverageLineDlg* d = avgDlg();
                     if (d == nullptr) return false;
                     d->SetDlgItemText(charts::CSetAverageLineDlg::kPeriod, u"1");
                     click(*d, charts::CSetAverageLineDlg::kAdd);
                     return true;
                   }});
  steps.push_back({"refusal box", [&] {
                     Window* box = ForegroundWithCaption(u"提示");
                     if (box == nullptr) return false;
                     // Period 1 is refused with a box naming the range 2 to 30.
                     EXPECT_EQ(BoxText(*box), u"参数在2至30之间");
                     Answer(*box, IDOK);
                     return true;
                   }});
  for (const Edit& e : edits) {
    steps.push_back({e.name, [&, e] {
                       charts::CSetAverageLineDlg* d = avgDlg();
                       if (d == nullptr) return false;
                       // A select of -1 selects no row, for the adds.
                       d->Item<ListView>(charts::CSetAverageLineDlg::kList)->SetSelectionMark(e.select);
                       d->SetDlgItemText(charts::CSetAverageLineDlg::kPeriod, e.period);
                       d->Item<ComboBox>(charts::CSetAverageLineDlg::kColour)->SetCurSel(e.colour);
                       d->CheckDlgButton(charts::CSetAverageLineDlg::kHidden, e.hidden);
                       // Sent, not posted, so the list texts can be compared right after the
                       // click.
                       SendMessage(d->Handle(), WM_COMMAND, MakeWParam(static_cast<unsigned>(e.button), BN_CLICKED), 0);
                       EXPECT_EQ(texts(*d), e.expected) << e.name;
                       return true;
                     }});
  }
  steps.push_back({"OK with a period that is no number stays open", [&] {
                     charts::CSetAverageLineDlg* d = avgDlg();
                     // An empty period is no number. The next step waits for a box that is neither
                     // dialog nor main window.
                     d->SetDlgItemText(charts::CSetAverageLineDlg::kPeriod, u"");
                     PostMessage(d->Handle(), WM_COMMAND, MakeWParam(IDOK, BN_CLICKED), 0);
                     return true;
                   }});
  steps.push_back({"the exchange's box", [&] {
                     Window* box = Foreground();
                     if (box == nullptr || avgDlg() != nullptr || Chart() != nullptr || box == main.get()) return false;
                     Answer(*box, IDOK);
                     return true;
                   }});
  steps.push_back({"still open, chart unchanged; OK", [&] {
                     charts::CSetAverageLineDlg* d = avgDlg();
                     if (d == nullptr) return false;
                     // The refused OK wrote nothing: the file still holds the original records.
                     EXPECT_EQ(readFile(), original);
                     d->SetDlgItemText(charts::CSetAverageLineDlg::kPeriod, u"9");
                     PostMessage(d->Handle(), WM_COMMAND, MakeWParam(IDOK, BN_CLICKED), 0);
                     return true;
                   }});
  steps.push_back({"the chart holds the lines; closing writes them", [&] {
                     if (avgDlg() != nullptr || Chart() == nullptr) return false;
                     // OK hands the dialog's three lines to the chart at once. The file changes
                     // only when the chart closes.
                     EXPECT_EQ(chartLines().size(), 3u);
                     EXPECT_EQ(readFile(), original);
                     Send(*Chart(), 0x807A);
                     return true;
                   }});
  steps.push_back({"written as 9-byte records", [&] {
                     if (Chart() != nullptr) return false;
                     // Written in list order. The first record keeps 0x123456 although it lists as
                     // 红. 紫 is written as 0xFF00FF and 红 as 0x0000FF, and the hidden line gets an
                     // enabled byte of 0.
                     EXPECT_EQ(readFile(), AverageRecord(1, 5, 0x123456) + AverageRecord(1, 30, 0xFF00FF) +
                                               AverageRecord(0, 7, 0x0000FF));
                     return true;
                   }});
  steps.push_back(EndWith(*main, IDCANCEL));
  EXPECT_EQ(Run(std::move(steps)), IDCANCEL);
  EXPECT_FALSE(failed);
}

// Where the settings dialogs put their controls, upright and sideways, and
// pictures for people to look at: the chart of days and of a custom period
// with averages, an indicator and the cursor line, the open period menu and
// both dialogs.
TEST_F(KLineDialogTest, SettingsDialogsFollowTheirLayoutTablesAndPicturesAreWritten) {
  // One custom record, kind 3 times 3, which the menu offers as 31000. The file also holds three
  // enabled average lines.
  std::ofstream(dir->Path() / "SelfKLine.dat", std::ios::binary) << Record("15分钟", 3, 3);
  std::ofstream(dir->Path() / "AverageSet.dat", std::ios::binary)
      << AverageRecord(1, 5, 0xFFFFFF) + AverageRecord(1, 10, 0x00FFFF) + AverageRecord(1, 20, 0xFF00FF);
  struct Place {
    int id;
    int upright[4];   // 24ths across, 30ths down
    int sideways[4];  // 30ths across, 24ths down
  };
  const Place periodTable[] = {
      {1023, {1, 2, 10, 24}, {1, 1, 9, 23}},      {1076, {11, 2, 16, 4}, {10, 2, 15, 5}},
      {1049, {16, 2, 23, 4}, {15, 2, 23, 5}},     {1077, {11, 7, 16, 9}, {10, 6, 15, 9}},
      {1048, {16, 7, 23, 24}, {15, 6, 23, 20}},   {1078, {11, 11, 16, 15}, {10, 10, 15, 13}},
      {1050, {16, 12, 21, 14}, {15, 10, 21, 13}}, {1053, {21, 12, 23, 14}, {21, 10, 23, 13}},
      {1037, {11, 18, 16, 21}, {11, 16, 15, 19}}, {1052, {18, 18, 23, 21}, {17, 16, 21, 19}},
      {1040, {3, 25, 9, 28}, {24, 5, 29, 9}},     {1041, {15, 25, 21, 28}, {24, 15, 29, 19}},
  };
  const Place averageTable[] = {
      {1057, {0, 0, 24, 20}, {0, 0, 19, 19}},     {1074, {0, 21, 3, 23}, {19, 2, 22, 5}},
      {1059, {3, 21, 6, 23}, {22, 2, 26, 5}},     {1058, {6, 21, 7, 23}, {26, 2, 28, 5}},
      {1075, {8, 21, 11, 23}, {19, 8, 22, 11}},   {1060, {11, 21, 15, 29}, {22, 8, 28, 19}},
      {1044, {16, 21, 23, 23}, {19, 14, 28, 17}}, {1037, {1, 26, 6, 29}, {4, 20, 9, 23}},
      {1052, {9, 26, 14, 29}, {13, 20, 18, 23}},  {1061, {17, 26, 22, 29}, {22, 20, 27, 23}},
  };
  // Redraws, captures the window and writes a PNG next to the build's binaries. If the capture
  // fails, no file is written.
  auto shot = [](Window& w, const std::string& name) {
    UpdateAllWindows();
    platform::Bitmap picture;
    if (CaptureWindow(w, picture))
      platform::WritePng(platform::Utf8ToWide(std::string(VQ_BINARY_DIR) + "/" + name), picture);
  };
  // Open popup menus are the top-level windows of class PopupMenu.
  auto popups = [] {
    std::vector<Window*> out;
    for (const TopLevelInfo& w : EnumTopLevelWindows())
      if (Window* p = FromHandle(w.handle); p != nullptr && w.className == u"PopupMenu") out.push_back(p);
    return out;
  };
  // Each control's rectangle must equal the client size scaled by its table fractions, with
  // integer division. With a 240 by 300 upright client, {1, 2, 10, 24} gives {10, 20, 100, 240}.
  auto checkLayout = [](platform::ui::Dialog& d, std::span<const Place> table, const std::string& what) {
    const bool upright = !IsSideways();
    // Neither dialog has a menu bar: the whole client height is usable.
    const int a = d.ClientRect().Width(), b = d.ClientRect().Height();
    const int across = upright ? 24 : 30, down = upright ? 30 : 24;
    for (const Place& p : table) {
      const int* v = upright ? p.upright : p.sideways;
      platform::Rect expected{a * v[0] / across, b * v[1] / down, a * v[2] / across, b * v[3] / down};
      // A combo box's place reaches over its open list; the box is one line.
      if (auto* combo = dynamic_cast<ComboBox*>(d.GetDlgItem(p.id)))
        expected.bottom = expected.top + std::min(expected.Height(), combo->ItemHeight() + 6);
      EXPECT_EQ(d.GetDlgItem(p.id)->WindowRect(), expected) << what << " control " << p.id;
    }
  };
  std::vector<Step> steps{OpenRow0(), ChartWithBars()};
  // Each pass runs the same steps. The upright pass ends by rotating the screen, so the second
  // pass runs sideways.
  for (const char* side : {"upright", "sideways"}) {
    const std::string s = side;
    steps.push_back({"day chart " + s, [&, s] {
                       // Waits for the orientation and for the chart to be back on days with bars.
                       // The second pass depends on the 0x8086 sent when the first pass closed its
                       // menu.
                       if ((s == "sideways") != IsSideways() || Chart() == nullptr || Chart()->PeriodKind() != 4 ||
                           Bars(*Chart()) == 0)
                         return false;
                       charts::CKLineDlg& d = *Chart();
                       Send(d, s == "upright" ? 32839 : 32837);  // MACD, KDJ
                       Key(d, VK_LEFT);
                       Key(d, VK_LEFT);
                       shot(d, "kline-day-" + s + ".png");
                       // 31000 selects the custom record of kind 3 times 3. The next step waits
                       // for multiplier 3 and bars.
                       Send(d, 31000);  // the custom 15 minutes
                       return true;
                     }});
    steps.push_back({"custom period " + s, [&, s] {
                       charts::CKLineDlg& d = *Chart();
                       if (d.Multiplier() != 3 || Bars(d) == 0) return false;
                       Send(d, s == "upright" ? 32842 : 32849);  // RSI, DMI
                       Key(d, VK_LEFT);
                       Key(d, VK_LEFT);
                       Key(d, VK_LEFT);
                       shot(d, "kline-custom-" + s + ".png");
                       MenuBar* bar = MenuBar::Of(d.Handle());
                       const platform::Rect button = bar->ButtonRect(0);
                       // Taps the middle of the first menu-bar button to open its popup.
                       TapWindow(*bar, {(button.left + button.right) / 2, (button.top + button.bottom) / 2}, false);
                       return true;
                     }});
    steps.push_back({"menu open " + s, [&] {
                       const std::vector<Window*> open = popups();
                       if (open.size() != 1) return false;
                       // "K线周期": below two items and a separator.
                       TapWindow(*open[0], {20, 1 + 20 + 20 + 6 + 10}, false);
                       return true;
                     }});
    steps.push_back({"picture of the period menu " + s, [&, s] {
                       // Two popups mean the period submenu has opened beside the menu.
                       if (popups().size() != 2) return false;
                       platform::Bitmap screen;
                       ComposeScreen(screen);
                       platform::WritePng(
                           platform::Utf8ToWide(std::string(VQ_BINARY_DIR) + "/kline-period-menu-" + s + ".png"),
                           screen);
                       // A tap outside closes the menu and reaches nothing else.
                       TapScreen({2, 2});
                       return true;
                     }});
    steps.push_back({"menu closed " + s, [&] {
                       if (!popups().empty() || Chart() == nullptr) return false;
                       // Returns to days before the dialogs, then opens the custom-period dialog.
                       Send(*Chart(), 0x8086);  // back to days for the other side
                       PostMessage(Chart()->Handle(), WM_COMMAND, MakeWParam(32832, 0), 0);
                       return true;
                     }});
    steps.push_back({"custom-period dialog " + s, [&, s] {
                       auto* d = dynamic_cast<charts::CKLineSetDlg*>(Foreground());
                       if (d == nullptr) return false;
                       checkLayout(*d, periodTable, "custom periods " + s);
                       shot(*d, "kline-periods-" + s + ".png");
                       PostMessage(d->Handle(), WM_COMMAND, MakeWParam(charts::CKLineSetDlg::kCancel, BN_CLICKED), 0);
                       return true;
                     }});
    steps.push_back({"open the averages " + s, [&] {
                       if (Chart() == nullptr) return false;
                       PostMessage(Chart()->Handle(), WM_COMMAND, MakeWParam(32844, 0), 0);
                       return true;
                     }});
    steps.push_back({"averages dialog " + s, [&, s] {
                       auto* d = dynamic_cast<charts::CSetAverageLineDlg*>(Foreground());
                       if (d == nullptr) return false;
                       checkLayout(*d, averageTable, "averages " + s);
                       // The columns share the list's width on either side.
                       auto* list = dynamic_cast<ListView*>(d->GetDlgItem(1057));
                       EXPECT_NE(list, nullptr);
                       // Each column of the list must be a third of its client width, with integer
                       // division.
                       for (int c = 0; list != nullptr && c < list->GetColumnCount(); ++c)
                         EXPECT_EQ(list->GetColumnWidth(c), list->ClientRect().Width() / 3) << s << " column " << c;
                       shot(*d, "kline-averages-" + s + ".png");
                       PostMessage(d->Handle(), WM_COMMAND, MakeWParam(IDCANCEL, BN_CLICKED), 0);
                       return true;
                     }});
    steps.push_back({"back to the chart " + s, [&, s] {
                       if (Chart() == nullptr) return false;
                       // The screen is rotated only after the upright pass. The sideways pass
                       // leaves it as it is.
                       if (s == "upright") RotateScreen();
                       return true;
                     }});
  }
  steps.push_back({"close", [&] {
                     // The chart is closed after the sideways pass, and the next step waits for it
                     // to be gone.
                     Send(*Chart(), 0x807A);
                     return true;
                   }});
  steps.push_back({"back in the list", [&] { return Chart() == nullptr; }});
  steps.push_back(EndWith(*main, IDCANCEL));
  EXPECT_EQ(Run(std::move(steps)), IDCANCEL);
  EXPECT_FALSE(failed);
}

}  // namespace
}  // namespace screenstest
