// Velquor's K-line dialog as a program shows it: opened from the list by the
// Enter key, and a fatal text from the server on either connection.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "charts/KLineChart.h"
#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/QuoteMessages.h"
#include "tests/platform/gfx/PngReader.h"
#include "tests/screens/main/VelquorProgramTest.h"

namespace {

using namespace velquortest;
using Clock = std::chrono::steady_clock;

class VelquorKLine : public VelquorProgramTest {
 protected:
  // The handle of a top-level window with that title (not `other`).
  static std::string WaitWindow(Velquor& app, const std::string& title, const std::string& other = {}) {
    auto deadline = Clock::now() + std::chrono::milliseconds(testsupport::kAnswerTimeoutMs);
    while (Clock::now() < deadline) {
      app.Ask("idle");
      const testjson::Value windows = app.Ask("windows");
      for (const auto& w : windows["windows"].a) {
        std::string handle = std::to_string(static_cast<long long>(w["handle"].n));
        if (w["title"].s == title && handle != other) return handle;
      }
    }
    return {};
  }
  static int CountWindows(Velquor& app, const std::string& title) {
    int n = 0;
    const testjson::Value windows = app.Ask("windows");
    for (const auto& w : windows["windows"].a) n += w["title"].s == title;
    return n;
  }
  // The server's open connections, oldest first.
  static std::vector<std::string> Connections(QuoteServer& server) {
    std::istringstream in(server.Last("CONNECTIONS"));
    std::string word, id;
    std::vector<std::string> ids;
    in >> word >> word;
    while (in >> id) ids.push_back(id);
    return ids;
  }
  // Selects the first row and opens its K-line with Enter.
  static std::string OpenKLine(Velquor& app, const std::string& main) {
    // Once the list is signed in and filled, tap the first row.
    WaitRows(app, main);
    app.Ok("tap " + main + " 30 28");
    app.Ok("idle");
    app.Ok("key enter");
    return WaitWindow(app, "k线");
  }
  // The window as it shows now, through a PNG file of that name.
  static bool Picture(Velquor& app, const std::string& window, const std::string& name, platform::Bitmap& out) {
    const std::string path = std::string(VQ_BINARY_DIR) + "/" + name;
    if (!app.Ok("shot " + window + " " + path)) return false;
    std::ifstream in(path, std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return platform::testing::ReadPng(png, out);
  }
};

// Pixels of the rise and fall colours in the upper half of the price pane,
// left of the quote panel: the candles.
int CandlePixels(const platform::Bitmap& picture) {
  int n = 0;
  for (int y = 0; y < picture.Height() / 2; ++y)
    for (int x = 0; x < 170 && x < picture.Width(); ++x) {
      const platform::COLORREF c = picture.GetPixel(x, y);
      n += c == charts::CKLineChart::kRiseColour || c == charts::CKLineChart::kFallColour;
    }
  return n;
}

// A recorded frame: the server's connection number and the whole frame.
struct Frame {
  std::string conn;
  std::string bytes;
  uint16_t Kind() const { return bytes.size() >= 12 ? platform::GetU16(bytes.data() + 10) : 0; }
  std::string Body() const { return bytes.substr(10); }
};

std::vector<Frame> Frames(QuoteServer& server) {
  std::vector<Frame> out;
  for (const auto& line : server.Control("FRAMES")) {
    std::istringstream in(line);
    std::string word, seq, conn, ms, hex;
    if (!(in >> word >> seq >> conn >> ms >> hex) || word != "FRAME") continue;
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    out.push_back({conn, bytes});
  }
  return out;
}

std::vector<Frame> FramesOf(QuoteServer& server, uint16_t kind) {
  std::vector<Frame> out;
  for (auto& f : Frames(server))
    if (f.Kind() == kind) out.push_back(f);
  return out;
}

TEST_F(VelquorKLine, EnterWithARowOpensTheChartAndEnterAgainClosesIt) {
  QuoteServer server;
  ASSERT_TRUE(server.Start());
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
    before = Connections(server);
    if (before.size() != 1) return false;
    for (const Frame& f : FramesOf(server, session::KIND_QUOTE))
      if (f.conn == before[0]) return true;
    return false;
  });
  ASSERT_EQ(before.size(), 1u);
  const std::string listConn = before[0];
  // Every sign-in is accepted: the server numbers the sessions from 7001 on,
  // so the list's session is the last one issued.
  const int32_t listSession = 7001 + static_cast<int32_t>(FramesOf(server, session::KIND_LOGIN).size()) - 1;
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
    requests = FramesOf(server, session::KIND_HISTORY);
    subs = FramesOf(server, session::KIND_QUOTE);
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
  while (Clock::now() < deadline && CountWindows(app, "k线") != 0) app.Ask("idle");
  EXPECT_EQ(CountWindows(app, "k线"), 0);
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
    ASSERT_TRUE(server.Start());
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
      const auto requests = FramesOf(server, session::KIND_HISTORY);
      conns = Connections(server);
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
    const std::string box = WaitWindow(app, "警告");
    ASSERT_FALSE(box.empty());
    app.Ok("idle");
    EXPECT_EQ(CountWindows(app, "警告"), 1);
    app.Ok("command " + box + " 1");
    EXPECT_EQ(app.WaitExit(10000), 0);
  }
}

// The cursor keys move a line over the bars, drawn on the screen over the
// chart's picture.
TEST_F(VelquorKLine, LeftAndRightKeysDrawTheCursorLine) {
  QuoteServer server;
  ASSERT_TRUE(server.Start());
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
    return CountWindows(app, "k线") == 0;
  }));
  ASSERT_TRUE(app.Ok("command " + main + " 2"));
  EXPECT_EQ(app.WaitExit(10000), 0);
}

}  // namespace
