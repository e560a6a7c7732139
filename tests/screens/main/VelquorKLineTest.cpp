// Velquor's K-line dialog as a program shows it: opened from the list by the
// Enter key, and a fatal text from the server on either connection.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <tuple>
#include <vector>

#include "charts/KLineChart.h"
#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/QuoteMessages.h"
#include "tests/platform/automation/ScrollTaps.h"
#include "tests/platform/gfx/PngReader.h"
#include "tests/screens/main/VelquorProgramTest.h"

namespace {

using namespace velquortest;
using Clock = std::chrono::steady_clock;

// The server's market stands still at a fixed moment with a fixed seed, so
// that the bars the chart is sent are the same whenever the test runs.
const std::vector<std::string> kFixedMarket = {"--clock", "2026-03-18T10:30", "--seed", "11"};

class VelquorKLine : public VelquorProgramTest {
 protected:
  // Selects the first row and opens its K-line with Enter.
  static std::string OpenKLine(Velquor& app, const std::string& main) {
    // Once the list is signed in and filled, tap the first row.
    WaitRows(app, main);
    app.Ok("tap " + main + " 30 28");
    app.Ok("idle");
    app.Ok("key enter");
    return WaitForWindow(app, "k线");
  }
};

// Pixels of the rise and fall colours in the price area, left of the quote
// panel: the candles. The whole area counts, from the chart's own layout:
// where the candles lie depends on the prices the server generated.
int CandlePixels(const platform::Bitmap& picture) {
  const charts::KLineLayout layout = charts::KLineLayout::Compute(picture.Width(), picture.Height(), 32);
  int n = 0;
  for (int y = layout.priceTop; y < layout.mainBottom && y < picture.Height(); ++y)
    for (int x = 0; x < layout.plotWidth && x < picture.Width(); ++x) {
      const platform::COLORREF c = picture.GetPixel(x, y);
      n += c == charts::CKLineChart::kRiseColour || c == charts::CKLineChart::kFallColour;
    }
  return n;
}

using Frame = ServerFrame;

TEST_F(VelquorKLine, EnterWithARowOpensTheChartAndEnterAgainClosesIt) {
  QuoteServer server;
  ASSERT_TRUE(server.Start(kFixedMarket));
  Velquor app;
  const std::string main = SignIn(server, app);
  ASSERT_FALSE(main.empty());
  ASSERT_TRUE(Filled(WaitRows(app, main)));
  // The main dialog shows before its list has connected, and the sign-in's
  // own connection may still be closing: wait for the list's subscription
  // on the one connection left.
  std::vector<std::string> before;
  testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
    app.Idle(msLeft);
    before = OpenConnections(server);
    if (before.size() != 1) return false;
    for (const Frame& f : ServerFrames(server, session::KIND_QUOTE))
      if (f.conn == before[0]) return true;
    return false;
  });
  ASSERT_EQ(before.size(), 1u);
  const std::string listConn = before[0];
  // Every sign-in is accepted: the server numbers the sessions from 7001 on,
  // so the list's session is the last one issued.
  const int32_t listSession = 7001 + static_cast<int32_t>(ServerFrames(server, session::KIND_LOGIN).size()) - 1;
  // The first row: the first record of the shipped self-selected list.
  std::string first;
  {
    std::ifstream self(root_ / "app" / "SelfSelectCode.dat", std::ios::binary);
    first.resize(11);
    ASSERT_TRUE(self.read(first.data(), 11));
  }
  server.Last("CLEAR");
  const std::string chart = OpenKLine(app, main);
  ASSERT_FALSE(chart.empty());
  // One history request of the day bars on a second connection with the
  // list's session, then the one-item subscription on the list's own.
  std::vector<Frame> requests, subs;
  testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
    app.Idle(msLeft);
    requests = ServerFrames(server, session::KIND_HISTORY);
    subs = ServerFrames(server, session::KIND_QUOTE);
    return !requests.empty() && !subs.empty() && platform::GetU16(subs.back().Body().data() + 3) == 1;
  });
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].conn, listConn);
  const std::string request = requests[0].Body();
  EXPECT_EQ(static_cast<uint8_t>(request[3]), 4);
  EXPECT_EQ(platform::GetI32(request.data() + 20), listSession);
  EXPECT_EQ(request.substr(44), "reqkind=his,reqoffset=4294966295-4294966435,klinetimes=1,");
  ASSERT_FALSE(subs.empty());
  const std::string sub = subs.back().Body();
  EXPECT_EQ(subs.back().conn, listConn);
  EXPECT_EQ(platform::GetU16(sub.data() + 3), 1);
  EXPECT_EQ(sub.substr(25, 2), first.substr(0, 2));
  EXPECT_EQ(std::string(sub.data() + 27, 8), first.substr(2, 8));

  // Candles drawn: the rise and fall colours in the price pane, left of the
  // quote panel.
  int candlePixels = 0;
  testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
    app.Idle(msLeft);
    platform::Bitmap picture;
    if (!Picture(app, chart, "velquor-kline-day.png", picture)) return false;
    candlePixels = CandlePixels(picture);
    return candlePixels >= 50;
  });
  EXPECT_GE(candlePixels, 50);

  ASSERT_TRUE(app.Ok("key enter"));
  auto deadline = Clock::now() + std::chrono::milliseconds(testsupport::kAnswerTimeoutMs);
  while (Clock::now() < deadline && WindowsTitled(app, "k线") != 0) app.Ask("idle");
  EXPECT_EQ(WindowsTitled(app, "k线"), 0);
  // Enter in the K-line asks for the time-share view; Enter there goes back
  // to the list.
  ASSERT_FALSE(WaitForWindow(app, "走势线").empty());
  ASSERT_TRUE(app.Ok("key enter"));
  deadline = Clock::now() + std::chrono::milliseconds(testsupport::kAnswerTimeoutMs);
  while (Clock::now() < deadline && WindowsTitled(app, "走势线") != 0) app.Ask("idle");
  EXPECT_EQ(WindowsTitled(app, "走势线"), 0);
  ASSERT_TRUE(app.Ok("command " + main + " 2"));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

// A fatal text on the history connection, the real-time one or both at once:
// one box "警告", then the program ends with code 0 without asking.
TEST_F(VelquorKLine, FatalTextOnEitherConnectionShowsOneBoxThenTheProgramEnds) {
  for (const char* target : {"history", "realtime", "both"}) {
    SCOPED_TRACE(target);
    MakeRoot();
    QuoteServer server;
    ASSERT_TRUE(server.Start(kFixedMarket));
    Velquor app;
    const std::string main = SignIn(server, app);
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(Filled(WaitRows(app, main)));
    // The history reply is held back, so that its connection stays open.
    server.Last("SET delay 60000");
    ASSERT_FALSE(OpenKLine(app, main).empty());
    std::vector<std::string> conns;
    // The history connection is the one its request came on; the list's is
    // the other (the sign-in's own may still be closing at first).
    std::string historyConn;
    testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
      app.Idle(msLeft);
      const auto requests = ServerFrames(server, session::KIND_HISTORY);
      conns = OpenConnections(server);
      if (requests.empty() || conns.size() != 2) return false;
      historyConn = requests.back().conn;
      return conns[0] == historyConn || conns[1] == historyConn;
    });
    ASSERT_EQ(conns.size(), 2u);
    ASSERT_FALSE(historyConn.empty());
    const std::string realtimeConn = conns[0] == historyConn ? conns[1] : conns[0];
    const std::string id = std::string(target) == "both"      ? "*"
                           : std::string(target) == "history" ? historyConn
                                                              : realtimeConn;
    EXPECT_EQ(server.Last("FATAL " + id + " 服务器关闭"), std::string(target) == "both" ? "OK 2" : "OK 1");
    const std::string box = WaitForWindow(app, "警告");
    ASSERT_FALSE(box.empty());
    app.Ok("idle");
    EXPECT_EQ(WindowsTitled(app, "警告"), 1);
    app.Ok("command " + box + " 1");
    EXPECT_EQ(app.WaitExit(10000), 0);
  }
}

// The cursor keys move a line over the bars, drawn on the screen over the
// chart's picture.
TEST_F(VelquorKLine, LeftAndRightKeysDrawTheCursorLine) {
  QuoteServer server;
  ASSERT_TRUE(server.Start(kFixedMarket));
  Velquor app;
  const std::string main = SignIn(server, app);
  ASSERT_FALSE(main.empty());
  const std::string chart = OpenKLine(app, main);
  ASSERT_FALSE(chart.empty());
  // Columns of the bar plot that are white from the price area's top down
  // to the bottom: only the cursor line is.
  auto lines = [](const platform::Bitmap& p) {
    const int top = charts::KLineLayout::Compute(p.Width(), p.Height(), 32).priceTop;
    std::vector<int> xs;
    for (int x = 0; x < p.Width() * 3 / 4; ++x) {
      bool white = true;
      for (int y = top; y < p.Height() && white; ++y) white = p.GetPixel(x, y) == charts::CKLineChart::kFlatColour;
      if (white) xs.push_back(x);
    }
    return xs;
  };
  // Waits until the chart shows its candles and the lines satisfy `done`.
  auto await = [&](const char* what, const std::function<bool(const std::vector<int>&)>& done) {
    std::vector<int> xs;
    const bool ok = testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
      app.Idle(msLeft);
      platform::Bitmap picture;
      if (!Picture(app, chart, "velquor-kline-cursor.png", picture) || CandlePixels(picture) < 50) return false;
      xs = lines(picture);
      return done(xs);
    });
    EXPECT_TRUE(ok) << what << ": " << ::testing::PrintToString(xs);
    return xs.size() == 1 ? xs[0] : -1;
  };
  // With the bars drawn the line stands on the newest bar.
  const int newest = await("the newest bar", [](const std::vector<int>& xs) { return xs.size() == 1; });
  const charts::KLineLayout layout = charts::KLineLayout::Compute(240, 268, 32);
  EXPECT_GE(newest, layout.plotWidth - layout.barWidth);
  EXPECT_LT(newest, layout.plotWidth);
  ASSERT_TRUE(app.Ok("key left"));
  const int before =
      await("left: one bar back", [&](const std::vector<int>& xs) { return xs.size() == 1 && xs[0] != newest; });
  EXPECT_LT(before, newest);
  EXPECT_GE(before, layout.plotWidth - 2 * layout.barWidth);
  ASSERT_TRUE(app.Ok("key right"));
  EXPECT_EQ(
      await("right: the newest again", [&](const std::vector<int>& xs) { return xs.size() == 1 && xs[0] != before; }),
      newest);
  ASSERT_TRUE(app.Ok("command " + chart + " 0x807A"));
  EXPECT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
    app.Idle(msLeft);
    return WindowsTitled(app, "k线") == 0;
  }));
  ASSERT_TRUE(app.Ok("command " + main + " 2"));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

// The drop-down boxes of the font dialog and of the chart's two settings
// dialogs, upright and sideways: closed, a box is one line tall and clear of
// the controls around it; opened, its list lies wholly on the screen, scrolls
// by its bar where it is longer than its window, and a tap on a row picks
// that row.
TEST_F(VelquorKLine, DropDownBoxesAreOneLineTallAndTheirListsOpenOnTheScreen) {
  struct Case {
    bool onChart;  // a command of the K-line dialog, else of the main dialog
    int command;
    const char* title;
    int combo;
    std::vector<int> neighbours;
    const char* pick;   // the item to tap; null: the last one
    const char* leave;  // a request; "@" stands for the dialog's handle
  };
  const Case cases[] = {
      {false, 32867, "设置字体", 1079, {1080, 1054, 1081, 1}, "15", "click @ 2"},
      {true, 32844, "设置均线", 1060, {1075, 1059, 1058, 1044, 1037, 1052, 1061}, "红", nullptr},
      {true, 32832, "自定义k线", 1048, {1077, 1049, 1078, 1050, 1053, 1037, 1052}, nullptr, "click @ 1041"},
  };
  for (const auto& [screen, width, height] : {std::tuple{"240x320", 240, 320}, std::tuple{"320x240", 320, 240}}) {
    SCOPED_TRACE(screen);
    QuoteServer server;
    ASSERT_TRUE(server.Start(kFixedMarket));
    Velquor app;
    const std::string main = SignIn(server, app, screen);
    ASSERT_FALSE(main.empty());
    const std::string chart = OpenKLine(app, main);
    ASSERT_FALSE(chart.empty());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.title);
      ASSERT_TRUE(app.Ok("command " + (c.onChart ? chart : main) + " " + std::to_string(c.command)));
      const std::string dialog = WaitForWindow(app, c.title);
      ASSERT_FALSE(dialog.empty());
      const testjson::Value tree = app.Tree(dialog);
      testjson::Value combo;
      for (const auto& n : tree["children"].a)
        if (n["id"].Int() == c.combo) combo = n;
      ASSERT_EQ(combo["class"].s, "ComboBox");
      const platform::Rect box = scrolltaps::RectOf(combo);
      const int cell = combo["font"]["height"].Int() > 0 ? combo["font"]["height"].Int() : 12;
      EXPECT_LT(box.Height(), 2 * (cell + 4)) << "taller than a line";
      for (int id : c.neighbours) {
        bool found = false;
        for (const auto& n : tree["children"].a) {
          if (n["id"].Int() != id || !n["visible"].b) continue;
          found = true;
          const platform::Rect r = scrolltaps::RectOf(n);
          EXPECT_TRUE(r.right <= box.left || box.right <= r.left || r.bottom <= box.top || box.bottom <= r.top)
              << "the box lies over " << id << " (" << n["text"].s << ")";
        }
        EXPECT_TRUE(found) << id;
      }

      // Opened by a tap on its arrow.
      const std::string handle = scrolltaps::HandleOf(combo);
      ASSERT_TRUE(
          app.Ok("tap " + handle + " " + std::to_string(box.Width() - 3) + " " + std::to_string(box.Height() / 2)));
      ASSERT_TRUE(app.Ok("idle"));
      std::string list;
      platform::Rect at;
      const testjson::Value opened = app.Ask("windows");
      for (const auto& w : opened["windows"].a)
        if (w["class"].s == "ComboLBox" && w["visible"].b) {
          list = scrolltaps::HandleOf(w);
          at = scrolltaps::RectOf(w);
        }
      ASSERT_FALSE(list.empty()) << "the list did not open";
      EXPECT_TRUE(at.left >= 0 && at.top >= 0 && at.right <= width && at.bottom <= height)
          << "the list reaches off the screen: " << at.left << "," << at.top << "," << at.right << "," << at.bottom;
      EXPECT_TRUE(app.Ok("shot screen " + std::string(VQ_BINARY_DIR) + "/velquor-combo-" + std::to_string(c.combo) +
                         "-" + screen + ".png"));

      // Down to the item by the list's bar, then a tap on its row.
      const auto& items = combo["items"].a;
      ASSERT_FALSE(items.empty());
      int index = static_cast<int>(items.size()) - 1;
      if (c.pick != nullptr)
        for (size_t i = 0; i < items.size(); ++i)
          if (items[i][0].s == c.pick) index = static_cast<int>(i);
      ASSERT_EQ(items[static_cast<size_t>(index)][0].s, c.pick != nullptr ? c.pick : items.back()[0].s);
      scrolltaps::Extent rows = scrolltaps::ExtentOf(scrolltaps::Tree(app, list), true);
      if (!rows.shown) rows = {false, 0, static_cast<int>(items.size()), static_cast<int>(items.size())};
      for (int tap = 0; tap < 20 && index >= rows.pos + rows.page; ++tap) {
        ASSERT_TRUE(scrolltaps::TapTowardsEnd(app, list, true, tap % 2 == 0));
        const scrolltaps::Extent next = scrolltaps::ExtentOf(scrolltaps::Tree(app, list), true);
        ASSERT_GT(next.pos, rows.pos) << "a tap on the list's bar moved nothing";
        rows = next;
      }
      ASSERT_LT(index, rows.pos + rows.page) << "the item was never reached";
      const int rowHeight = (at.Height() - 2) / rows.page;
      ASSERT_TRUE(app.Ok("tap " + list + " " + std::to_string((at.Width() - scrolltaps::kBar) / 2) + " " +
                         std::to_string(1 + (index - rows.pos) * rowHeight + rowHeight / 2)));
      ASSERT_TRUE(app.Ok("idle"));
      testjson::Value picked;
      const testjson::Value after = app.Tree(dialog);
      for (const auto& n : after["children"].a)
        if (n["id"].Int() == c.combo) picked = n;
      ASSERT_EQ(picked["selection"].a.size(), 1u);
      EXPECT_EQ(picked["selection"][0].Int(), index);
      const testjson::Value closed = app.Ask("windows");
      for (const auto& w : closed["windows"].a) EXPECT_NE(w["class"].s, "ComboLBox");

      // The average settings have no button to leave by but the band's "ok".
      std::string leave = c.leave != nullptr ? c.leave : "tapscreen " + std::to_string(width - 18) + " 13";
      if (auto p = leave.find('@'); p != std::string::npos) leave.replace(p, 1, dialog);
      ASSERT_TRUE(app.Ok(leave));
      ASSERT_TRUE(WaitForNoWindow(app, c.title));
    }
    ASSERT_TRUE(app.Ok("command " + chart + " 0x807A"));
    ASSERT_TRUE(WaitForNoWindow(app, "k线"));
    ASSERT_TRUE(app.Ok("command " + main + " 2"));
    EXPECT_EQ(app.WaitExit(10000), 0);
  }
}

}  // namespace
