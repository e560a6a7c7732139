// Velquor's time-share dialog as a program shows it, against the quote test
// server whose fixed clock stands on today's date in the market's zone: how
// it opens, what it asks for and draws, how pushes extend the day, how it
// switches with the K-line and returns to the list, taps, a dropped
// connection, server errors and a fatal text.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "charts/TimeShareChart.h"
#include "platform/base/Bytes.h"
#include "platform/base/Time.h"
#include "session/QuoteMessages.h"
#include "session/TextHelpers.h"
#include "sim/catalogue/Catalogue.h"
#include "sim/quote-server/ServerTime.h"
#include "tests/platform/gfx/PngReader.h"
#include "tests/screens/main/VelquorProgramTest.h"

namespace {

using namespace velquortest;
using charts::CTimeShareChart;

constexpr const char* kTitle = "走势线";

class VelquorTLine : public VelquorProgramTest {
 protected:
  // The day Velquor asks for: today in the market's zone.
  static uint32_t Day() { return session::TruncateToDay(session::ToServerTime(platform::UtcNowSeconds(), 8)); }
  static std::string ClockArg(int minuteOfDay) { return sim::FormatServerTime(Day() + minuteOfDay * 60u); }

  // Starts the server with its clock at that minute of today, signs in and
  // waits for the list's rows; returns the main dialog.
  std::string Start(QuoteServer& server, Velquor& app, int minuteOfDay, const std::string& screen = "240x320") {
    if (!server.Start({"--clock", ClockArg(minuteOfDay)})) return {};
    const std::string main = SignIn(server, app, screen);
    if (main.empty()) return {};
    testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
      app.Idle(msLeft);
      const testjson::Value tree = app.Tree(main);
      for (const auto& c : tree["children"].a)
        if (c["id"].Int() == 1022 && !c["items"].a.empty()) return true;
      return false;
    });
    std::ifstream self(root_ / "app" / "SelfSelectCode.dat", std::ios::binary);
    first_.resize(11);
    self.read(first_.data(), 11);
    // The list signs in on a connection of its own after the sign-in
    // dialog's, then subscribes its rows there: under load that may come
    // after the rows show, so its connection is the one its rows came on.
    std::vector<ServerFrame> subs;
    testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
      app.Idle(msLeft);
      subs = ServerFrames(server, session::KIND_QUOTE);
      return !subs.empty() && platform::GetU16(subs.back().Body().data() + 3) > 1;
    });
    listConn_ = subs.empty() ? std::string() : subs.back().conn;
    return listConn_.empty() ? std::string() : main;
  }
  // The sessions of the first row's market.
  const sim::MarketDef* Market() const { return sim::FindMarket(platform::GetU16(first_.data())); }
  int SessionIndex(int minute) const {
    int offset = 0;
    for (const sim::Session& s : Market()->sessions) {
      if (s.start == s.end) break;
      if (s.start <= minute && minute <= s.end) return offset + minute - s.start;
      offset += s.end - s.start;
    }
    return -1;
  }
  int TradingMinutes() const {
    int sum = 0;
    for (const sim::Session& s : Market()->sessions) sum += s.end - s.start;
    return sum;
  }

  // Opens row 0's time-share by `how` ("dbltap" on the name column or
  // "button" 32892) and returns the dialog.
  std::string Open(QuoteServer& server, Velquor& app, const std::string& main, const std::string& how) {
    server.Last("CLEAR");
    if (how == "dbltap") {
      app.Ok("dbltap " + main + " 30 28");
    } else {
      app.Ok("tap " + main + " 30 28");
      app.Ok("idle");
      app.Ok("command " + main + " 32892");
    }
    return WaitForWindow(app, kTitle);
  }
  // The request and the subscription of an opening.
  void ExpectRequestThenSubscription(QuoteServer& server, Velquor& app, int32_t sessionId) {
    std::vector<ServerFrame> requests, subs;
    testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
      app.Idle(msLeft);
      requests = ServerFrames(server, session::KIND_HISTORY);
      subs = ServerFrames(server, session::KIND_QUOTE);
      return !requests.empty() && !subs.empty() && platform::GetU16(subs.back().Body().data() + 3) == 1;
    });
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_FALSE(subs.empty());
    const std::string request = requests[0].Body();
    EXPECT_EQ(requests[0].Flags(), 16);
    EXPECT_NE(requests[0].conn, listConn_);
    EXPECT_EQ(static_cast<uint8_t>(request[3]), 1);
    EXPECT_EQ(platform::GetI32(request.data() + 20), sessionId);
    EXPECT_EQ(request.substr(44), "reqkind=new,reqoffset=0-" + std::to_string(Day()) + ",klinetimes=1,");
    const std::string sub = subs.back().Body();
    EXPECT_EQ(subs.back().conn, listConn_);
    EXPECT_EQ(sub.substr(25, 2), first_.substr(0, 2));
    EXPECT_EQ(std::string(sub.data() + 27, 8), first_.substr(2, 8));
  }
  // A scratch picture of this test's own: the tests run side by side.
  static std::string Probe() {
    return std::string("velquor-timeshare-probe-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           ".png";
  }
  // A picture of the window (empty on failure).
  platform::Bitmap Shot(Velquor& app, const std::string& window, const std::string& name) {
    platform::Bitmap picture;
    if (!Picture(app, window, name, picture)) return {};
    return picture;
  }
  // The chart's layout upright (240 x 320 less the menu bar twice) and
  // sideways (320 x 240).
  static charts::TimeShareLayout Upright() { return charts::TimeShareLayout::Compute(240, 268); }
  static charts::TimeShareLayout Sideways() { return charts::TimeShareLayout::Compute(320, 188); }
  // The rightmost white pixel of the price area, or -1.
  static int PriceLineEnd(const platform::Bitmap& picture, const charts::TimeShareLayout& l = Upright()) {
    for (int x = 4 * l.quarterWidth + 1; x > 2; --x)
      for (int y = l.baseY - l.unitHeight + 2; y < l.baseY + l.unitHeight - 1; ++y)
        if (picture.GetPixel(x, y) == CTimeShareChart::kLineColour) return x;
    return -1;
  }
  // Waits until the price line ends where `count` minutes end. A line's end
  // point is not drawn: a level last segment (closed minutes repeat the last
  // price) ends one pixel left of the last minute; another may reach it.
  bool LineEndsAt(Velquor& app, const std::string& window, int count, const charts::TimeShareLayout& l = Upright(),
                  bool level = false) {
    const int x = (count - 1) * 4 * l.quarterWidth / TradingMinutes() + 2;
    int end = -1;
    testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
      app.Idle(msLeft);
      end = PriceLineEnd(Shot(app, window, Probe()), l);
      return end == x - 1 || (!level && end == x);
    });
    EXPECT_TRUE(end == x - 1 || (!level && end == x)) << count << " minutes end at " << x << ", the line at " << end;
    return end == x - 1 || (!level && end == x);
  }
  // Whether a window's tree holds that text.
  static bool HoldsText(const testjson::Value& node, const std::string& text) {
    if (node["text"].s == text) return true;
    for (const auto& c : node["children"].a)
      if (HoldsText(c, text)) return true;
    return false;
  }
  // The session the server gave the list's connection (it numbers sign-ins
  // from 7001), or 0.
  int32_t ListSession(QuoteServer& server) {
    const std::vector<ServerFrame> logins = ServerFrames(server, session::KIND_LOGIN);
    for (size_t i = logins.size(); i-- > 0;)
      if (logins[i].conn == listConn_) return 7001 + static_cast<int32_t>(i);
    return 0;
  }
  std::string ExpectBackInTheList(QuoteServer& server, Velquor& app, const std::string& conn) {
    EXPECT_TRUE(WaitForNoWindow(app, kTitle));
    std::vector<ServerFrame> subs;
    testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
      app.Idle(msLeft);
      subs = ServerFrames(server, session::KIND_QUOTE);
      return !subs.empty() && platform::GetU16(subs.back().Body().data() + 3) > 1;
    });
    EXPECT_FALSE(subs.empty());
    if (subs.empty()) return {};
    EXPECT_EQ(subs.back().conn, conn);
    return subs.back().conn;
  }

  std::string first_;  // the first row's market and quote code
  std::string listConn_;
};

TEST_F(VelquorTLine, DoubleTapAndButtonOpenTheFullDayWithPanelAndScreenshots) {
  QuoteServer server;
  Velquor app;
  // After the close: the whole day.
  const std::string main = Start(server, app, 15 * 60 + 30);
  ASSERT_FALSE(main.empty());
  const int32_t session = ListSession(server);
  for (const char* how : {"dbltap", "button"}) {
    SCOPED_TRACE(how);
    const std::string dialog = Open(server, app, main, how);
    ASSERT_FALSE(dialog.empty());
    ExpectRequestThenSubscription(server, app, session);
    // A full day spans the plot: the line ends at the day's last minute.
    ASSERT_TRUE(LineEndsAt(app, dialog, TradingMinutes()));
    // The panel's values under its labels: coloured text in each value row.
    const platform::Bitmap shot = Shot(app, dialog, std::string("velquor-timeshare-") + how + ".png");
    const charts::TimeShareLayout l = Upright();
    const int q = l.unitHeight / 4;
    for (int k = 0; k < 6; ++k) {
      int lit = 0;
      const int top = l.baseY - l.unitHeight + q + 2 * k * q;
      for (int x = l.panelLeft + 1; x < l.panelRight - 2; ++x)
        for (int y = top; y < top + q; ++y) lit += shot.GetPixel(x, y) != 0;
      EXPECT_GT(lit, 5) << "row " << k;
    }
    if (std::string(how) == "button") {
      // For people: the average line on and off, and a cursor line.
      app.Ok("command " + dialog + " 32900");
      app.Ok("idle");
      Shot(app, dialog, "velquor-timeshare-no-average.png");
      app.Ok("command " + dialog + " 32900");
      app.Ok("tap " + dialog + " 120 150");
      app.Ok("idle");
      Shot(app, dialog, "velquor-timeshare-cursor.png");
    }
    server.Last("CLEAR");
    ASSERT_TRUE(app.Ok("command " + dialog + " 32890"));
    ExpectBackInTheList(server, app, listConn_);
  }
  ASSERT_TRUE(app.Ok("command " + main + " 2"));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

TEST_F(VelquorTLine, PushesAcrossMinutesExtendTheDayAndAPushInABreakAddsNone) {
  QuoteServer server;
  Velquor app;
  // Sideways the plot has a pixel column for every minute of a 225-minute day.
  const std::string main = Start(server, app, 600, "320x240");
  ASSERT_FALSE(main.empty());
  ASSERT_LE(TradingMinutes(), 4 * Sideways().quarterWidth);
  const std::string dialog = Open(server, app, main, "button");
  ASSERT_FALSE(dialog.empty());
  // Only the price line white in the price area.
  app.Ok("command " + dialog + " 32900");
  ASSERT_TRUE(LineEndsAt(app, dialog, SessionIndex(600) + 1, Sideways()));
  // A push closes the minutes up to the one before its own.
  server.Last("CLOCK " + ClockArg(610));
  server.Last("PUSH");
  ASSERT_TRUE(LineEndsAt(app, dialog, SessionIndex(609) + 1, Sideways(), true));
  // 11:45 lies in the midday break of every market: nothing; the
  // afternoon's first push then closes exactly the minutes up to its own.
  server.Last("CLOCK " + ClockArg(705));
  server.Last("PUSH");
  server.Last("CLOCK " + ClockArg(811));
  server.Last("PUSH");
  ASSERT_TRUE(LineEndsAt(app, dialog, SessionIndex(810) + 1, Sideways(), true));
  Shot(app, dialog, "velquor-timeshare-sideways-grown.png");
  ASSERT_TRUE(app.Ok("command " + dialog + " 32890"));
  EXPECT_TRUE(WaitForNoWindow(app, kTitle));
  ASSERT_TRUE(app.Ok("command " + main + " 2"));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

TEST_F(VelquorTLine, SidewaysScreenshotsForPeople) {
  QuoteServer server;
  Velquor app;
  const std::string main = Start(server, app, 15 * 60 + 30, "320x240");
  ASSERT_FALSE(main.empty());
  const std::string dialog = Open(server, app, main, "button");
  ASSERT_FALSE(dialog.empty());
  int lit = 0;
  testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
    app.Idle(msLeft);
    const platform::Bitmap shot = Shot(app, dialog, "velquor-timeshare-sideways.png");
    // The whole price area: where the line lies follows the generated prices.
    const charts::TimeShareLayout l = Sideways();
    lit = 0;
    for (int x = 3; x <= 4 * l.quarterWidth && x < shot.Width(); ++x)
      for (int y = l.baseY - l.unitHeight + 2; y < l.baseY + l.unitHeight - 1 && y < shot.Height(); ++y)
        lit += shot.GetPixel(x, y) == CTimeShareChart::kLineColour;
    return lit > 100;
  });
  EXPECT_GT(lit, 100);
  app.Ok("command " + dialog + " 32900");
  app.Ok("idle");
  Shot(app, dialog, "velquor-timeshare-sideways-no-average.png");
  app.Ok("command " + dialog + " 32900");
  app.Ok("tap " + dialog + " 150 120");
  app.Ok("idle");
  Shot(app, dialog, "velquor-timeshare-sideways-cursor.png");
  ASSERT_TRUE(app.Ok("command " + dialog + " 32890"));
  EXPECT_TRUE(WaitForNoWindow(app, kTitle));
  ASSERT_TRUE(app.Ok("command " + main + " 2"));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

TEST_F(VelquorTLine, SwitchesWithTheKLineAndEveryOtherEndingReturnsToTheList) {
  QuoteServer server;
  Velquor app;
  const std::string main = Start(server, app, 15 * 60 + 30);
  ASSERT_FALSE(main.empty());

  // K-line by Enter, its Enter to the time-share, the candlestick button back.
  server.Last("CLEAR");
  app.Ok("tap " + main + " 30 28");
  app.Ok("idle");
  app.Ok("key enter");
  std::string kline = WaitForWindow(app, "k线");
  ASSERT_FALSE(kline.empty());
  app.Ok("key enter");
  const std::string dialog = WaitForWindow(app, kTitle);
  ASSERT_FALSE(dialog.empty());
  EXPECT_TRUE(WaitForNoWindow(app, "k线"));
  ASSERT_TRUE(app.Ok("command " + dialog + " 32891"));
  kline = WaitForWindow(app, "k线");
  ASSERT_FALSE(kline.empty());
  EXPECT_TRUE(WaitForNoWindow(app, kTitle));
  server.Last("CLEAR");
  ASSERT_TRUE(app.Ok("command " + kline + " 32890"));
  EXPECT_TRUE(WaitForNoWindow(app, "k线"));
  ExpectBackInTheList(server, app, listConn_);

  // 退出, the back arrow, the OK key, Enter, taps on the ask and bid prices
  // and the trade button end it; none of them opens the K-line.
  const struct {
    const char* name;
    std::string action;  // "key ..." or "command|tap <window> ..." with the window added
  } endings[] = {
      {"退出", "command 1023"},        {"back arrow", "command 32890"},     {"OK key", "key ok"},
      {"Enter", "key enter"},          {"ask top left", "tap 180 60"},      {"ask bottom right", "tap 237 90"},
      {"bid top left", "tap 180 124"}, {"bid bottom right", "tap 237 154"}, {"trade button", "command 32893"},
  };
  for (const auto& e : endings) {
    SCOPED_TRACE(e.name);
    const std::string d = Open(server, app, main, "button");
    ASSERT_FALSE(d.empty());
    ASSERT_TRUE(LineEndsAt(app, d, TradingMinutes()));
    if (std::string(e.name) == "Enter") {
      // A tap in the plot first: it only moves the cursor.
      ASSERT_TRUE(app.Ok("tap " + d + " 60 150"));
      app.Ok("idle");
      EXPECT_EQ(WindowsTitled(app, kTitle), 1);
    }
    server.Last("CLEAR");
    const std::string verb = e.action.substr(0, e.action.find(' '));
    const std::string rest = e.action.substr(e.action.find(' ') + 1);
    ASSERT_TRUE(app.Ok(verb == "key" ? e.action : verb + " " + d + " " + rest));
    ExpectBackInTheList(server, app, listConn_);
    EXPECT_EQ(WindowsTitled(app, "k线"), 0);
  }
  ASSERT_TRUE(app.Ok("command " + main + " 2"));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

TEST_F(VelquorTLine, DroppedConnectionServerErrorsAndAFatalText) {
  QuoteServer server;
  Velquor app;
  const std::string main = Start(server, app, 600);
  ASSERT_FALSE(main.empty());
  const int32_t session = ListSession(server);

  // DROP of the real-time connection: a new one, signed in with the stored
  // id, the instrument subscribed twice on it, handed back to the list.
  std::string dialog = Open(server, app, main, "button");
  ASSERT_FALSE(dialog.empty());
  ASSERT_TRUE(LineEndsAt(app, dialog, SessionIndex(600) + 1));
  server.Last("CLEAR");
  EXPECT_EQ(server.Last("DROP " + listConn_), "OK");
  std::vector<ServerFrame> logins, subs;
  testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
    app.Idle(msLeft);
    logins = ServerFrames(server, session::KIND_LOGIN);
    subs = ServerFrames(server, session::KIND_QUOTE);
    return !logins.empty() && subs.size() >= 2;
  });
  ASSERT_EQ(logins.size(), 1u);
  const std::string newConn = logins[0].conn;
  EXPECT_NE(newConn, listConn_);
  EXPECT_EQ(platform::GetI32(logins[0].Body().data() + 63), session);
  ASSERT_EQ(subs.size(), 2u);
  for (const ServerFrame& f : subs) {
    EXPECT_EQ(f.conn, newConn);
    EXPECT_EQ(platform::GetU16(f.Body().data() + 3), 1);
  }
  server.Last("CLEAR");
  ASSERT_TRUE(app.Ok("command " + dialog + " 32890"));
  listConn_ = ExpectBackInTheList(server, app, newConn);

  // A server error: its box, and the panel still follows the pushes.
  server.Last("SET history-error 9");
  // The box bears the application's title, which the main dialog may share.
  const int titled = WindowsTitled(app, "Tarvo无线");
  dialog = Open(server, app, main, "button");
  ASSERT_FALSE(dialog.empty());
  const std::string box = WaitForWindow(app, "Tarvo无线", main);
  ASSERT_FALSE(box.empty());
  EXPECT_TRUE(HoldsText(app.Tree(box), "请求历史数据出现错误,错误码:9"));
  ASSERT_TRUE(app.Ok("command " + box + " 1"));
  EXPECT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
    app.Idle(msLeft);
    return WindowsTitled(app, "Tarvo无线") == titled;
  }));
  const charts::TimeShareLayout l = Upright();
  auto panel = [&](const platform::Bitmap& b) {
    std::vector<platform::COLORREF> px;
    for (int x = l.panelLeft + 1; x < l.panelRight - 2; ++x)
      for (int y = l.baseY - l.unitHeight; y < l.plotBottom; ++y) px.push_back(b.GetPixel(x, y));
    return px;
  };
  std::vector<platform::COLORREF> before;
  testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
    app.Idle(msLeft);
    // The snapshot after the subscription.
    before = panel(Shot(app, dialog, Probe()));
    return std::count(before.begin(), before.end(), session::kColorRise) +
               std::count(before.begin(), before.end(), session::kColorFall) >
           0;
  });
  // Each push moves the server's fixed clock on by a second, and pushes in a
  // second minute would draw a line: a push is repeated only after the last
  // one had a second to show, so that all stay within the first minute.
  bool moved = false;
  for (int round = 0; round < testsupport::kAnswerTimeoutMs / 1000 && !moved; ++round) {
    server.Last("PUSH");
    testsupport::Eventually(1000, [&](int msLeft) {
      app.Idle(msLeft);
      moved = panel(Shot(app, dialog, Probe())) != before;
      return moved;
    });
  }
  EXPECT_TRUE(moved);
  EXPECT_EQ(PriceLineEnd(Shot(app, dialog, Probe())), -1);
  ASSERT_TRUE(app.Ok("command " + dialog + " 32890"));
  EXPECT_TRUE(WaitForNoWindow(app, kTitle));

  // A head-only reply: no minutes, and still the subscription.
  server.Last("SET history-error 0");
  server.Last("SET history-records 0");
  dialog = Open(server, app, main, "button");
  ASSERT_FALSE(dialog.empty());
  testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
    app.Idle(msLeft);
    subs = ServerFrames(server, session::KIND_QUOTE);
    return !subs.empty() && platform::GetU16(subs.back().Body().data() + 3) == 1;
  });
  ASSERT_FALSE(subs.empty());
  EXPECT_EQ(subs.back().conn, listConn_);
  EXPECT_EQ(PriceLineEnd(Shot(app, dialog, Probe())), -1);
  ASSERT_TRUE(app.Ok("command " + dialog + " 32890"));
  EXPECT_TRUE(WaitForNoWindow(app, kTitle));

  // A fatal text on both connections: one box, then the program ends with 0.
  server.Last("SET history-records -1");
  server.Last("SET delay 60000");
  dialog = Open(server, app, main, "button");
  ASSERT_FALSE(dialog.empty());
  std::vector<std::string> conns;
  testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int msLeft) {
    app.Idle(msLeft);
    conns = OpenConnections(server);
    return conns.size() >= 2;
  });
  ASSERT_EQ(conns.size(), 2u);
  EXPECT_EQ(server.Last("FATAL * 服务器关闭"), "OK 2");
  const std::string warning = WaitForWindow(app, "警告");
  ASSERT_FALSE(warning.empty());
  app.Ok("idle");
  EXPECT_EQ(WindowsTitled(app, "警告"), 1);
  app.Ok("command " + warning + " 1");
  EXPECT_EQ(app.WaitExit(10000), 0);
}

}  // namespace
