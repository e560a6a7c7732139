/*
 * Drives the main quote dialog end to end through MainDialogTest. Each test builds an ordered list
 * of steps that the stepper polls from inside whatever modal loop is running. The steps wait on
 * list contents, on the snapshot and tick counters, on the server's control replies or on a box in
 * front. They act by posting commands, sending clicks to the column dialog, tapping cells,
 * pressing keys or sending control lines to the test server. ResettingPeer takes the server's port
 * when a test needs connections reset at accept. Most tests end with EndWith, which makes Run
 * return IDCANCEL.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/base/Bytes.h"
#include "platform/base/Process.h"
#include "platform/gfx/Image.h"
#include "platform/net/Address.h"
#include "platform/net/TcpListener.h"
#include "platform/ui/Input.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "session/TextHelpers.h"
#include "tests/screens/main/MainDialogHarness.h"
#include "tests/screens/main/ServerCodes.h"

namespace screenstest {
namespace {

using namespace platform::ui;
using platform::WString;
using Clock = std::chrono::steady_clock;

// The dialog is captured by reference. The step succeeds on its first poll and ends the modal loop
// with code, which Run then returns.
Step EndWith(TestMain& main, int code) {
  return {"end", [&main, code] {
            main.EndDialog(code);
            return true;
          }};
}

TEST_F(MainDialogTest, ListFillsWithPushedValuesInTheirColoursAndIgnoresPushesWhileCovered) {
  std::vector<std::vector<WString>> before;
  int mark = 0;
  std::unique_ptr<Window> cover;
  // The steps run in order, and each lambda is polled until it returns true. Steps that only act
  // return true at once.
  int result = Run({
      {"snapshot fills the self-selected rows", [&] { return ListFilled(); }},
      {"rows and colours",
       [&] {
         std::string self = dir->Read("SelfSelectCode.dat");
         // The self-select file holds one 11-byte record per row, so a 220-byte file must give 20
         // rows.
         EXPECT_EQ(main->Rows().Count(), static_cast<int>(self.size() / 11));
         EXPECT_EQ(main->List().GetColumnText(1), u"最新价");
         for (int r = 0; r < main->Rows().Count(); ++r) {
           EXPECT_EQ(main->List().GetItemText(r, 0), session::GbkToWide(main->Rows().Row(r).Name()));
           EXPECT_EQ(main->List().CellColor(r, 0), 0x00FFFFu);
           const auto last = main->List().CellColor(r, 1);
           EXPECT_TRUE(last == 0x0000FF || last == 0x78F050 || last == 0xFFFFFF) << r;
           // Only the relation between the cells is checked: the change cell must have whatever
           // colour the last-price cell got.
           EXPECT_EQ(main->List().CellColor(r, 2), last) << "change and last share their colour, row " << r;
         }
         before = ListTexts();
         // The tick count is recorded before the push, so the next step waits for an update that
         // arrives after it and not one already counted.
         mark = main->ticks;
         server->Control("PUSH 2");
         return true;
       }},
      // Pushes that arrive together may share one update message.
      {"pushed updates change cells", [&] { return main->ticks > mark && ListTexts() != before; }},
      {"cover the dialog and push",
       [&] {
         cover = std::make_unique<Window>();
         // The cover window spans the work area and is brought to the front, so the dialog is no
         // longer in front when the push arrives.
         cover->Create(u"Cover", u"", WS_VISIBLE, WorkArea(), nullptr, 0);
         SetForegroundWindow(cover->Handle());
         before = ListTexts();
         mark = main->ticks;
         server->Control("PUSH 1");
         return true;
       }},
      {"a push while covered changes nothing",
       [&] {
         // The test first waits until the push has been dispatched, since ticks are counted in
         // PreTranslateMessage before the dialog handles the message. After that, an unchanged
         // list means the push was ignored, not that it has not arrived yet.
         if (main->ticks <= mark) return false;
         EXPECT_EQ(ListTexts(), before);
         // The cover is removed and the dialog brought back to the front before the next push, so
         // that push should change cells again.
         cover.reset();
         SetForegroundWindow(main->Handle());
         mark = main->ticks;
         server->Control("PUSH 2");
         return true;
       }},
      {"in front again, pushes apply", [&] { return main->ticks > mark && ListTexts() != before; }},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(MainDialogTest, ListCommandsLoadTheirListsAndResubscribe) {
  auto captions = [this] {
    // There is one entry per button id, and an absent or invisible button gives "(hidden)". The
    // vector therefore always has one entry for each id in kButtonIds.
    std::vector<WString> out;
    for (int id : screens::CMain::kButtonIds) {
      Window* b = main->GetDlgItem(id);
      out.push_back(b && b->IsVisible() ? b->Text() : u"(hidden)");
    }
    return out;
  };
  int result = Run({
      {"self-selected list filled", [&] { return ListFilled(); }},
      {"commodity button 沪铝",
       [&] {
         Command(1047);
         return true;
       }},
      {"沪铝 rows with values", [&] { return RowCodes() == ShippedListCodes("沪铝") && ListFilled(); }},
      {"group 2 relabels the buttons",
       [&] {
         Command(32896);
         return true;
       }},
      {"three buttons of group 2",
       [&] {
         // The group command was posted, so the step waits until the list mode shows it was
         // handled.
         if (main->ListMode() != 2) return false;
         std::vector<WString> want = ShippedCaptions(2);
         EXPECT_EQ(want.size(), 3u) << "a group of three shows three buttons and hides four";
         // The three captions are padded with "(hidden)" to seven entries, one per button, in
         // button order.
         want.resize(7, u"(hidden)");
         EXPECT_EQ(captions(), want);
         Command(1047);  // now labelled with the group's second list
         return true;
       }},
      {"the second list's rows",
       [&] {
         // The expected rows are the shipped codes of the list named by the group's second
         // caption. The caption is wide text, so it is converted to UTF-8 to look up that list.
         return RowCodes() == ShippedListCodes(platform::WideToUtf8(ShippedCaptions(2)[1]).c_str()) && ListFilled();
       }},
      {"market menu entry of the financial market",
       [&] {
         Command(ShippedMenuCommand("金融期货"));
         return true;
       }},
      {"financial rows",
       [&] { return main->ListMode() == 5 && RowCodes() == ShippedListCodes("金融期货") && ListFilled(); }},
      {"self-selected again",
       [&] {
         Command(32897);
         return true;
       }},
      {"self-selected rows", [&] { return main->ListMode() == 4 && main->Rows().Count() > 4 && ListFilled(); }},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

// A commodity button's rows are a market list: 自选 afterwards loads the
// self-selected list again and subscribes it, from either of its commands.
TEST_F(MainDialogTest, SelfSelectedAfterACommodityButtonBringsTheSelfSelectedRowsBack) {
  // The instruments of the newest subscription since the last CLEAR.
  auto lastSubscription = [this] {
    // Only frames of kind 132 are read, and only the newest of them. Codes are taken from 10-byte
    // records starting at offset 25, each code being 8 bytes at offset 2 of its record.
    std::vector<std::string> codes;
    const std::vector<RecordedFrame> frames = RecordedFrames(132);
    if (frames.empty()) return codes;
    const std::string body = frames.back().Body();
    // The bound at + 10 <= size skips a partial record at the end. A 45-byte body gives records at
    // 25 and 35, which is two codes.
    for (size_t at = 25; at + 10 <= body.size(); at += 10)
      codes.emplace_back(platform::GetField(body.data() + at + 2, 8));
    return codes;
  };
  std::vector<std::string> self;
  // The same scenario runs once for each of the two self-select commands.
  for (int selfCommand : {32897, 32819}) {
    SCOPED_TRACE(selfCommand);
    int result = Run({
        {"self-selected list filled", [&] { return ListFilled(); }},
        {"自选",
         [&] {
           self = RowCodes();
           EXPECT_GT(self.size(), 4u);
           Command(selfCommand);
           return true;
         }},
        {"still the self-selected rows",
         [&] {
           if (main->ListMode() != 4 || !ListFilled()) return false;
           EXPECT_EQ(RowCodes(), self);
           Command(1047);
           return true;
         }},
        {"沪铝 rows",
         [&] {
           if (RowCodes() != ShippedListCodes("沪铝") || !ListFilled()) return false;
           // Clearing just before the command means the newest subscription found afterwards is
           // the one this command caused.
           server->Control("CLEAR");
           Command(selfCommand);
           return true;
         }},
        {"self-selected rows back and subscribed",
         [&] { return main->ListMode() == 4 && RowCodes() == self && ListFilled() && lastSubscription() == self; }},
        EndWith(*main, IDCANCEL),
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(failed);
    // The ended dialog is replaced so the next command starts from a newly signed-in dialog. The
    // server and the test folder are kept.
    main = std::make_unique<TestMain>(&codes, mainSession);  // a fresh start for the other command
  }
}

TEST_F(MainDialogTest, ServerClosingTheConnectionIsFollowedByPacedReconnectsAndFreshValues) {
  Clock::time_point start;
  int mark = 0;
  int result = Run({
      {"signed in and filled", [&] { return ListFilled(); }},
      {"every connection closes right after sign-in",
       [&] {
         server->Control("SET close-after 1");
         // Clearing here makes ConnectionsSeen count only the connections made after this point.
         server->Control("CLEAR");
         server->Control("PUSH 1");  // closes the current connection
         start = Clock::now();
         return true;
       }},
      {"three seconds of reconnecting",
       [&] {
         if (Clock::now() - start < std::chrono::milliseconds(3000)) return false;
         size_t attempts = ConnectionsSeen().size();
         // A busy machine may run this step late: the pace is judged on the
         // time that really passed. Paced about a second apart: at least
         // two attempts, at most one a second, never a tight loop.
         const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
         EXPECT_GE(attempts, 2u);
         // The upper bound is one attempt per elapsed second plus two. Three seconds allow at most
         // five connections.
         EXPECT_LE(attempts, static_cast<size_t>(seconds) + 2);
         // RESET lets connections stay open again. The snapshot count is recorded so the next step
         // waits for a snapshot that comes after it.
         server->Control("RESET");
         mark = main->snapshots;
         return true;
       }},
      {"a connection that stays brings a fresh snapshot", [&] { return main->snapshots > mark && ListFilled(); },
       std::chrono::milliseconds(10000)},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

// Stands in for a quote server that resets every connection as it accepts
// it, on the port the real one left.
class ResettingPeer {
 public:
  explicit ResettingPeer(uint16_t port) {
    // The listener binds the loopback address on the given port, and the test expects the bind to
    // succeed.
    EXPECT_TRUE(listener_.Listen(platform::net::LoopbackAddress(), port));
    thread_ = std::thread([this] {
      while (!stop_) {
        platform::net::TcpSocket s;
        // Accept waits with a timeout of 20, so the loop checks stop_ regularly and the
        // destructor's join can return.
        if (!listener_.Accept(s, 20)) continue;
        linger reset{1, 0};  // closing sends a reset, not an orderly end
        setsockopt(s.Fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        s.Close();
        // The count rises only after the socket has been closed, so Accepted reports connections
        // that were already reset.
        ++accepted_;
      }
    });
  }
  ~ResettingPeer() {
    // The flag is set and the thread joined before the listener is closed, so the thread never
    // calls Accept on a closed listener.
    stop_ = true;
    thread_.join();
    listener_.Close();
  }
  int Accepted() const { return accepted_; }

 private:
  platform::net::TcpListener listener_;
  std::thread thread_;
  // Both fields are atomic because the accept thread writes them while the test thread reads them.
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
};

// The quote server goes away for a while (its port closed, or resetting
// every connection at accept) and comes back: the dialog keeps trying, ever
// more slowly, and the list is live again without the refresh command; a
// server that comes back refusing the sign-in ends the tries.
TEST_F(MainDialogTest, LostServerIsRetriedWithGrowingPausesUntilTheListIsLiveAgain) {
  // The first and longest pauses, 100 and 400 ms, keep the outage short while still letting the
  // pauses grow.
  const session::ReconnectPauses pauses{std::chrono::milliseconds(100), std::chrono::milliseconds(400)};
  const std::chrono::milliseconds outage(1500);
  struct Case {
    const char* what;
    bool resetAtAccept;
    bool refuseWhenBack;
  } cases[] = {
      {"port closed", false, false},
      {"reset at accept", true, false},
      {"back refusing the sign-in", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The dialog of the case before goes first: no callback may reach it
    // while it is destroyed.
    main.reset();
    // Each case gets a new server on a new port. mainSession is updated before UsePauses, which
    // builds the dialog from it.
    server.reset();
    server = std::make_unique<simtest::Harness>();
    mainSession.serverPort = server->Port();
    UsePauses(pauses);
    // The flag is cleared per case, so the EXPECT_FALSE at the end of the loop judges this case's
    // steps only.
    failed = false;
    uint16_t port = 0;
    std::unique_ptr<ResettingPeer> resetter;
    Clock::time_point start;
    int mark = 0;
    std::vector<Step> steps = {
        {"signed in and filled", [&] { return ListFilled(); }},
        {"the server goes away",
         [&] {
           // The port is saved so that the returning server, or the resetting peer, listens on the
           // port the dialog keeps trying.
           port = server->Port();
           server.reset();
           if (c.resetAtAccept) resetter = std::make_unique<ResettingPeer>(port);
           start = Clock::now();
           return true;
         }},
        {"tries while it is away, paced",
         [&] {
           if (Clock::now() - start < outage) return false;
           // At once, then 200, 400, 400 ... ms apart: about five, never a tight loop.
           const int tries = main->Pacer().Failures();
           // 1500 ms with pauses of 0, 200 and then 400 ms allows about five failures. The bounds
           // 3 to 10 accept timing slack but reject a tight loop.
           EXPECT_GE(tries, 3);
           EXPECT_LE(tries, 10);
           if (resetter) {
             EXPECT_GE(resetter->Accepted(), 2);
             EXPECT_LE(resetter->Accepted(), 10);
             // The peer is destroyed before the new server is started, so the port is free for it
             // to listen on.
             resetter.reset();
           }
           auto options = simtest::Harness::DefaultOptions();
           options.port = port;
           // The new server uses the default options with only the port changed to the one the
           // dialog knows.
           server = std::make_unique<simtest::Harness>(options);
           if (c.refuseWhenBack) server->Control("SET refuse-login 3");
           mark = main->snapshots;
           return true;
         }},
    };
    if (!c.refuseWhenBack) {
      steps.push_back({"live again without a refresh",
                       [&] { return main->snapshots > mark && ListFilled() && main->Pacer().Failures() == 0; }});
    } else {
      steps.push_back({"sign-in refused and the connection closed", [&] {
                         // The new server has recorded nothing before, so exactly one connection
                         // means a single sign-in attempt. "OK 0" means the server has no
                         // connection left open.
                         if (ConnectionsSeen().size() != 1 || server->ControlLast("CONNECTIONS") != "OK 0")
                           return false;
                         start = Clock::now();
                         return true;
                       }});
      steps.push_back({"no further try within several pauses", [&] {
                         // Four of the longest pauses is 1600 ms here, enough for several retries
                         // if any were scheduled.
                         if (Clock::now() - start < 4 * pauses.longest) return false;
                         EXPECT_EQ(ConnectionsSeen().size(), 1u);
                         // A pacer that is not waiting has no retry scheduled.
                         EXPECT_FALSE(main->Pacer().Waiting());
                         return true;
                       }});
    }
    // The steps capture loop locals by reference. They stay valid because Run returns within the
    // same iteration.
    steps.push_back(EndWith(*main, IDCANCEL));
    EXPECT_EQ(Run(std::move(steps)), IDCANCEL);
    EXPECT_FALSE(failed);
  }
}

TEST_F(MainDialogTest, FatalTextIsShownThenTheExitQuestionEndsTheDialog) {
  int result = Run({
      {"filled", [&] { return ListFilled(); }},
      {"fatal text",
       [&] {
         // The server sends this text as a fatal message to the dialog.
         server->Control("FATAL * 系统维护，请稍后登录");
         return true;
       }},
      {"box titled 警告 with the text",
       [&] {
         Window* box = ForegroundWithCaption(u"警告");
         if (box == nullptr) return false;
         EXPECT_EQ(BoxText(*box), u"系统维护，请稍后登录");
         // The connection is already closed; the dialog waits for the box.
         EXPECT_EQ(server->ControlLast("CONNECTIONS"), "OK 0");
         Answer(*box, IDOK);
         return true;
       }},
      {"exit question, answered yes",
       [&] {
         Window* box = ForegroundWithCaption(u"提示");
         if (box == nullptr) return false;
         EXPECT_EQ(BoxText(*box), u"确定要退出Tarvo无线行情吗?");
         // Answering yes to the exit question ends the dialog with IDOK, which the test checks
         // below.
         Answer(*box, IDYES);
         return true;
       }},
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(failed);
}

TEST_F(MainDialogTest, ColumnDialogAddsRemovesAndReordersColumnsAndSavesThem) {
  Window* dialog = nullptr;
  // The click is sent, not posted, so the dialog has handled each button before the next line
  // reads its lists.
  auto click = [&](int id) { dialog->SendMessage(WM_COMMAND, MakeWParam(static_cast<unsigned>(id), BN_CLICKED), 0); };
  auto chosen = [&] {
    std::vector<WString> out;
    // The lambda returns the entries of the list box with id 1023, top to bottom.
    auto* list = dynamic_cast<ListBox*>(dialog->FindChild(1023));
    for (int i = 0; i < list->GetCount(); ++i) out.push_back(list->GetText(i));
    return out;
  };
  int mark = 0;
  int result = Run({
      {"filled", [&] { return ListFilled(); }},
      {"open the column dialog",
       [&] {
         Command(32776);
         return true;
       }},
      {"edit the columns",
       [&] {
         dialog = ForegroundWithCaption(u"设置自选抬头");
         if (dialog == nullptr) return false;
         // The dialog has two lists: box 1024 holds all columns, starting with 名称, and box 1023
         // holds the chosen ones.
         auto* all = dynamic_cast<ListBox*>(dialog->FindChild(1024));
         auto* right = dynamic_cast<ListBox*>(dialog->FindChild(1023));
         EXPECT_EQ(all->GetText(0), u"名称");
         EXPECT_EQ(right->GetCount(), 10);
         const std::vector<WString> start = chosen();
         // The name column can be neither chosen, removed nor moved.
         all->SetCurSel(0);
         click(1037);
         right->SetCurSel(0);
         click(1038);
         click(1039);
         right->SetCurSel(1);
         click(1039);
         // None of the attempts on the name column changed the chosen list.
         EXPECT_EQ(chosen(), start);
         // Add 开盘 (twice: the second is refused), drop 最新价, move 开盘 up once.
         all->SetCurSel(all->FindStringExact(-1, u"开盘"));
         click(1037);
         click(1037);
         right->SetCurSel(1);
         click(1038);
         // The last entry is 开盘, which was just added. Moving it up once puts it before 持仓量.
         right->SetCurSel(right->GetCount() - 1);
         click(1039);
         EXPECT_EQ(chosen(), (std::vector<WString>{u"名称", u"涨跌", u"涨幅", u"买价", u"买量", u"卖价", u"卖量",
                                                   u"成交量", u"开盘", u"持仓量"}));
         // The snapshot count is recorded before saving, so the next step can see the
         // resubscription that follows the save.
         mark = main->snapshots;
         click(1040);
         return true;
       }},
      {"saved and resubscribed",
       [&] {
         if (Foreground() != main.get() || main->snapshots <= mark || !ListFilled()) return false;
         // The file holds one U16 id per chosen column in the order shown. Id 5 therefore sits at
         // position 8, where 开盘 appears as column 8.
         EXPECT_EQ(dir->Read("SelfSelectTitle.dat"),
                   U16(9) + U16(37) + U16(38) + U16(14) + U16(15) + U16(16) + U16(17) + U16(10) + U16(5) + U16(11));
         EXPECT_EQ(main->List().GetColumnCount(), 10);
         EXPECT_EQ(main->List().GetColumnText(8), u"开盘");
         Command(32776);
         return true;
       }},
      {"reset and save leaves the name column alone",
       [&] {
         dialog = ForegroundWithCaption(u"设置自选抬头");
         if (dialog == nullptr) return false;
         // The list is reset and then saved.
         click(1029);
         click(1040);
         return true;
       }},
      {"only the name column",
       [&] {
         if (Foreground() != main.get()) return false;
         // After reset and save, the file holds a single zero value and the list is left with only
         // its first column.
         EXPECT_EQ(dir->Read("SelfSelectTitle.dat"), U16(0));
         EXPECT_EQ(main->List().GetColumnCount(), 1);
         return true;
       }},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(MainDialogTest, ChartTradeAndExitCommandsOfTheSelectedRow) {
  // Returns the first row whose market matches, or -1 if none does. The test checks for -1 with
  // EXPECT_GE before using the row.
  auto rowOfMarket = [this](uint16_t market) {
    for (int r = 0; r < main->Rows().Count(); ++r)
      if (main->Rows().Row(r).Market() == market) return r;
    return -1;
  };
  // The lambda makes the row visible and scrolls fully left, then scrolls so the column's left
  // edge sits just past column 0. It reads the rectangle again because scrolling moved it, and
  // taps 3 pixels inside the cell's corner.
  auto tapCell = [this](int row, int column) {
    auto& list = main->List();
    list.EnsureVisible(row);
    list.Scroll(-10000, 0);
    platform::Rect cell;
    list.GetSubItemRect(row, column, LVIR_BOUNDS, cell);
    if (column > 0) list.Scroll(cell.left - list.GetColumnWidth(0), 0);
    list.GetSubItemRect(row, column, LVIR_BOUNDS, cell);
    TapWindow(list, {cell.left + 3, cell.top + 3}, true);
  };
  int result = Run({
      {"filled", [&] { return ListFilled(); }},
      {"Enter with no row",
       [&] {
         PressKey(VK_RETURN);
         return true;
       }},
      {"asks for a row",
       [&] {
         Window* box = ForegroundWithCaption(u"提示!");
         if (box == nullptr) return false;
         EXPECT_EQ(BoxText(*box), u"请选择品种!");
         Answer(*box, IDOK);
         Command(32893);  // trade with no row: an empty command
         return true;
       }},
      {"trade without a row, then with row 0",
       [&] {
         // The step waits until the box has gone, the dialog is back in front and the empty trade
         // command has been recorded.
         if (Foreground() != main.get() || main->traded.size() != 1) return false;
         EXPECT_EQ(main->traded[0], u"");
         // Row 0 is selected, focused and made the selection mark before the trade command and
         // Enter, which both act on the chosen row.
         main->List().SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
         main->List().SetSelectionMark(0);
         Command(32893);
         PressKey(VK_RETURN);
         return true;
       }},
      {"trade command and K-line of row 0",
       [&] {
         if (main->traded.size() != 2 || main->charts.size() != 1) return false;
         const auto& row = main->Rows().Row(0);
         // The trade command is built from the row's market number and trade code, followed by B
         // and 0.
         EXPECT_EQ(main->traded[1], u"Entrust|" + platform::Utf8ToWide(std::to_string(row.Market())) + u"|" +
                                        session::GbkToWide(row.TradeCode()) + u"|B|0");
         EXPECT_EQ(main->charts[0], std::make_pair(true, 0));
         EXPECT_GE(rowOfMarket(1), 0);
         tapCell(rowOfMarket(1), 4);  // bid
         return true;
       }},
      {"double tap on a bid cell",
       [&] {
         if (main->traded.size() != 3) return false;
         const int dalian = rowOfMarket(1);
         // A tap on a bid cell of market 1 records a command with C and the cell's own text as its
         // last field.
         EXPECT_EQ(main->traded[2], u"Entrust|1|" + session::GbkToWide(main->Rows().Row(dalian).TradeCode()) + u"|C|" +
                                        main->List().GetItemText(dalian, 4));
         tapCell(dalian, 6);  // ask
         return true;
       }},
      {"double tap on an ask cell",
       [&] {
         if (main->traded.size() != 4) return false;
         const int dalian = rowOfMarket(1);
         // A tap on an ask cell records a command with B and the ask cell's text.
         EXPECT_EQ(main->traded[3], u"Entrust|1|" + session::GbkToWide(main->Rows().Row(dalian).TradeCode()) + u"|B|" +
                                        main->List().GetItemText(dalian, 6));
         tapCell(dalian, 0);  // name: time-share
         return true;
       }},
      {"double tap on a name",
       [&] {
         if (main->charts.size() != 2) return false;
         EXPECT_EQ(main->charts[1], std::make_pair(false, rowOfMarket(1)));
         // On a market-0 row the bid cell opens the time-share chart instead of trading, and the
         // next step checks that no command was added.
         tapCell(rowOfMarket(0), 4);  // bid of market 0: time-share
         return true;
       }},
      {"double tap on a bid of market 0",
       [&] {
         if (main->charts.size() != 3) return false;
         EXPECT_EQ(main->charts[2], std::make_pair(false, rowOfMarket(0)));
         EXPECT_EQ(main->traded.size(), 4u);
         Command(1023);
         return true;
       }},
      {"exit answered no keeps running",
       [&] {
         Window* box = ForegroundWithCaption(u"提示");
         if (box == nullptr) return false;
         Answer(*box, IDNO);
         return true;
       }},
      {"still signed in",
       [&] {
         if (Foreground() != main.get()) return false;
         // Only the reply's prefix is compared. "OK 1" shows that the connection stayed open after
         // the exit question was answered no.
         EXPECT_EQ(server->ControlLast("CONNECTIONS").substr(0, 4), "OK 1");
         return true;
       }},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(MainDialogTest, LayoutKeepsTheListFullWidthWithTheButtonsUnderItUprightAndSideways) {
  auto check = [this](const char* shot) {
    const platform::Rect client = main->ClientRect();
    const platform::Rect list = main->List().WindowRect();
    const int h = main->List().HeaderHeight();
    // The usable height is the screen height less two menu-bar heights. The list ends one header
    // height above it, and the buttons fill the strip below the list.
    const int usable = GetSystemMetrics(SM_CYSCREEN) - 2 * kMenuBarHeight;
    EXPECT_EQ(list, (platform::Rect{0, 0, client.Width(), usable - h})) << shot;
    // Each of the seven buttons is one seventh of the client width, rounded down. For a 240-wide
    // client that is 34 pixels, so button 3 spans 102 to 136.
    const int w = client.Width() / 7;
    for (size_t i = 0; i < screens::CMain::kButtonIds.size(); ++i)
      EXPECT_EQ(main->GetDlgItem(screens::CMain::kButtonIds[i])->WindowRect(),
                (platform::Rect{static_cast<int>(i) * w, usable - h, static_cast<int>(i + 1) * w, usable}))
          << shot << " button " << i;
    // A picture for people to look at.
    UpdateAllWindows();
    platform::Bitmap picture;
    // The picture is written only if the capture works. A failed capture does not fail this test.
    if (CaptureWindow(*main, picture))
      platform::WritePng(platform::Utf8ToWide(std::string(VQ_BINARY_DIR) + "/" + shot), picture);
  };
  int result = Run({
      {"filled", [&] { return ListFilled(); }},
      {"upright",
       [&] {
         check("main-list-upright.png");
         // Rotation may not take effect at once, so the next step polls IsSideways before
         // checking.
         RotateScreen();
         return true;
       }},
      {"sideways",
       [&] {
         if (!IsSideways()) return false;
         check("main-list-sideways.png");
         return true;
       }},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
}

// Every group's captions fit their buttons upright and sideways in the list's
// font, and a group of fewer than seven lists leaves the row under the list
// dark where its buttons are hidden, not a white block.
TEST_F(MainDialogTest, CommodityButtonsShowWholeCaptionsAndHiddenOnesLeaveTheRowDark) {
  auto check = [this](int tag, const std::string& screen) {
    UpdateAllWindows();
    platform::Bitmap picture;
    // ASSERT inside the lambda returns only from the lambda. The failure is still recorded by
    // gtest.
    ASSERT_TRUE(CaptureWindow(*main, picture));
    // A picture for people to look at.
    platform::WritePng(platform::Utf8ToWide(std::string(VQ_BINARY_DIR) + "/main-buttons-group" + std::to_string(tag) +
                                            "-" + screen + ".png"),
                       picture);
    for (int id : screens::CMain::kButtonIds) {
      Window* b = main->GetDlgItem(id);
      ASSERT_NE(b, nullptr);
      const platform::Rect r = b->WindowRect();
      if (b->IsVisible()) {
        ClientDC dc(*b);
        dc.SelectFont(RealizeFont(b->GetFont()));
        // Each visible caption must fit within the button's width less two pixels.
        EXPECT_LE(dc.GetTextExtent(b->Text()).cx, r.Width() - 2)
            << platform::WideToUtf8(b->Text()) << " cut on the " << screen << " screen";
        continue;
      }
      // Every third pixel of a hidden button's area is sampled, and none may be pure white.
      for (int y = r.top; y < r.bottom; y += 3)
        for (int x = r.left; x < r.right; x += 3)
          ASSERT_NE(picture.GetPixel(x, y), 0xFFFFFFu) << "group " << tag << " " << screen << " at " << x << "," << y;
    }
  };
  std::vector<Step> steps = {{"filled, a row selected", [&] {
                                if (!ListFilled()) return false;
                                // Row 1 is selected and made the selection mark before the groups
                                // are switched.
                                main->List().SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED,
                                                          LVIS_SELECTED | LVIS_FOCUSED);
                                main->List().SetSelectionMark(1);
                                return true;
                              }}};
  // The screen is the outer loop, so the rotation happens only once, in the first sideways step.
  for (const std::string screen : {"upright", "sideways"}) {
    for (int tag = 0; tag < 3; ++tag) {
      steps.push_back({"group " + std::to_string(tag) + " " + screen, [this, tag, screen] {
                         if (screen == "sideways" && tag == 0) RotateScreen();
                         // For tag 2 this posts 32894 and then 32896, so each group command is a
                         // real change.
                         Command(32894 + (tag + 1) % 3);  // away first: a group shown already does nothing
                         Command(32894 + tag);
                         return true;
                       }});
      steps.push_back({"checked", [this, tag, screen, &check] {
                         // The commands were posted, so the step waits until the list mode equals
                         // the group's tag.
                         if (main->ListMode() != tag) return false;
                         check(tag, screen);
                         return true;
                       }});
    }
  }
  steps.push_back(EndWith(*main, IDCANCEL));
  EXPECT_EQ(Run(std::move(steps)), IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(MainDialogTest, FatalTextsArriveTogetherAndAreShownOneBoxAtATime) {
  // The lambda counts top-level windows titled 警告, which shows whether more than one box is up at
  // once.
  auto boxes = [] {
    int n = 0;
    for (const auto& w : EnumTopLevelWindows()) n += w.title == u"警告" ? 1 : 0;
    return n;
  };
  int result = Run({
      {"filled", [&] { return ListFilled(); }},
      {"two texts from a worker thread",
       [&] {
         // Both texts are given from another thread, and that thread is joined before the step
         // returns. Both have therefore arrived before either box is shown.
         std::thread worker([this] {
           main->OnFatalMessage(main->RealtimeConnection(), u"第一");
           main->OnFatalMessage(main->RealtimeConnection(), u"第二");
         });
         worker.join();
         return true;
       }},
      {"the first box",
       [&] {
         Window* box = ForegroundWithCaption(u"警告");
         if (box == nullptr) return false;
         EXPECT_EQ(BoxText(*box), u"第一");
         EXPECT_EQ(boxes(), 1);
         Answer(*box, IDOK);
         return true;
       }},
      {"its exit question, answered no",
       [&] {
         Window* box = ForegroundWithCaption(u"提示");
         if (box == nullptr) return false;
         // Answering no keeps the dialog running, so the second queued text can get its own box.
         Answer(*box, IDNO);
         return true;
       }},
      {"then the second box",
       [&] {
         Window* box = ForegroundWithCaption(u"警告");
         if (box == nullptr) return false;
         EXPECT_EQ(BoxText(*box), u"第二");
         EXPECT_EQ(boxes(), 1);
         Answer(*box, IDOK);
         return true;
       }},
      {"its exit question, answered yes",
       [&] {
         Window* box = ForegroundWithCaption(u"提示");
         if (box == nullptr) return false;
         Answer(*box, IDYES);
         return true;
       }},
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(failed);
}

TEST_F(MainDialogTest, RefusedSignInIsNotRetriedAndRefreshStartsOver) {
  Clock::time_point start;
  auto allDashes = [this] {
    for (int r = 0; r < main->List().GetItemCount(); ++r)
      for (int c = 1; c < main->List().GetColumnCount(); ++c)
        if (main->List().GetItemText(r, c) != u"-") return false;
    return true;
  };
  // The refusal is set before Run, so the dialog's first sign-in is refused.
  server->Control("SET refuse-login 3");
  int result = Run({
      {"sign-in refused and the connection closed",
       [&] {
         if (ConnectionsSeen().size() != 1 || server->ControlLast("CONNECTIONS") != "OK 0") return false;
         start = Clock::now();
         return true;
       }},
      {"no second attempt within two pauses",
       [&] {
         // The wait is two of the default first pauses. A retry would show as a second connection.
         if (Clock::now() - start < 2 * session::ReconnectPauses{}.first) return false;
         EXPECT_EQ(ConnectionsSeen().size(), 1u);
         // The refused sign-in left every value cell at "-".
         EXPECT_TRUE(allDashes());
         server->Control("RESET");
         // RESET comes before the refresh command so the new sign-in succeeds. The server then has
         // seen two connections: the refused one and the refresh's.
         Command(32790);
         return true;
       }},
      {"refresh signs in and fills the list", [&] { return ListFilled() && ConnectionsSeen().size() == 2; }},
      {"column widths are stored",
       [&] {
         main->List().SetColumnWidth(0, 81);
         main->List().SetColumnWidth(2, 77);  // column id 37
         // The widths are set directly on the list and then stored with the command.
         Command(32777);
         return true;
       }},
      {"width file",
       [&] {
         std::string widths = dir->Read("TitleVolumeWidth.dat");
         // The file begins with pairs of U16 values, column id then width. The step polls until it
         // starts with column 0 at width 81.
         if (widths.substr(0, 4) != U16(0) + U16(81)) return false;
         // The pair for column id 37 with width 77 may appear anywhere after that.
         EXPECT_NE(widths.find(U16(37) + U16(77)), std::string::npos);
         return true;
       }},
      EndWith(*main, IDCANCEL),
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_FALSE(failed);
}

TEST_F(MainDialogTest, NewsOpensTheNewsPageOfTheWebServerInTheBrowser) {
  // A stand-in browser that writes down the page it was given.
  const std::string page = (dir->Path() / "page.txt").string();
  // The script writes its first argument into page.txt, which shows what page the dialog passed to
  // the browser.
  dir->Write("browser.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + page + "'\n");
  // The owner gets all permissions so the script can be executed.
  std::filesystem::permissions(dir->Path() / "browser.sh", std::filesystem::perms::owner_all);
  // DEVICE_BROWSER names the browser program to run. The environment change is undone after Run.
  setenv("DEVICE_BROWSER", (dir->Path() / "browser.sh").c_str(), 1);
  std::atomic<bool> reaped{false};
  // The callback fires when the child process is reaped. By then the script has finished writing
  // the page, so page.txt can be read safely.
  platform::SetChildReapedCallbackForTests([&reaped](pid_t, int) { reaped = true; });
  int result = Run({
      {"news",
       [&] {
         Command(32778);
         return true;
       }},
      {"the browser ran with the page", [&] { return reaped.load(); }},
      EndWith(*main, IDCANCEL),
  });
  // The callback and the variable are cleared after Run whatever its result, so later tests do not
  // inherit them.
  platform::SetChildReapedCallbackForTests(nullptr);
  unsetenv("DEVICE_BROWSER");
  EXPECT_EQ(result, IDCANCEL);
  // Without a setting the news server is the quote server's host.
  EXPECT_EQ(dir->Read("page.txt"), "http://127.0.0.1/pdanew/index.php");
}

}  // namespace
}  // namespace screenstest
