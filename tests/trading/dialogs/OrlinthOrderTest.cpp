// End-to-end tests of Orlinth's order screen: the real program, headless,
// signed in at the trading test server, with live quotes from the quote test
// server, driven through its automation channel.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/device/FileLock.h"
#include "platform/device/MessageIds.h"
#include "platform/device/SharedMemory.h"
#include "platform/device/WindowRegistry.h"
#include "sim/catalogue/Catalogue.h"
#include "tests/platform/automation/ScrollTaps.h"
#include "tests/trading/dialogs/OrlinthOrderFixture.h"
#include "tests/trading/dialogs/OtherDayZone.h"

namespace {

using namespace orlinthtest;

// A pushed update of one instrument: kind 145, one head (market, 8-byte
// quote code, time, update count) and its (id, value) updates.
std::string TickBody(uint16_t market, const std::string& quoteCode,
                     const std::vector<std::pair<uint8_t, int32_t>>& updates) {
  std::string b(4 + 15 + 5 * updates.size(), '\0');
  auto* p = reinterpret_cast<uint8_t*>(b.data());
  platform::PutU16(p, 145);
  p[3] = 1;
  platform::PutU16(p + 4, market);
  std::copy(quoteCode.begin(), quoteCode.end(), b.begin() + 6);
  p[18] = static_cast<uint8_t>(updates.size());
  for (size_t i = 0; i < updates.size(); ++i) {
    p[19 + 5 * i] = updates[i].first;
    platform::PutI32(p + 20 + 5 * i, updates[i].second);
  }
  return b;
}

// A snapshot of one instrument: kind 132, its count, then one record:
// market, 8-byte quote code and the 161-byte quote body with the bid and
// the ask (body offsets 49 and 73) and their volumes (53 and 77).
std::string SnapshotBody(const sim::Instrument& ins, int32_t bid, int32_t ask) {
  std::string b(5 + 171, '\0');
  auto* p = reinterpret_cast<uint8_t*>(b.data());
  platform::PutU16(p, 132);
  platform::PutU16(p + 3, 1);
  platform::PutU16(p + 5, ins.market);
  std::copy(ins.quoteCode.begin(), ins.quoteCode.end(), b.begin() + 7);
  platform::PutI32(p + 15 + 49, bid);
  platform::PutI32(p + 15 + 53, 5);
  platform::PutI32(p + 15 + 73, ask);
  platform::PutI32(p + 15 + 77, 6);
  return b;
}

// The subscriptions (35-byte kind-132 bodies) the quote server received and
// the instrument each named.
std::vector<std::string> Subscribed(const std::vector<QuoteFrame>& frames) {
  std::vector<std::string> out;
  for (const QuoteFrame& f : frames)
    if (f.body.size() == 35)
      out.push_back(std::to_string(platform::GetU16(f.body.data() + 25)) + " " +
                    std::string(platform::GetField(f.body.data() + 27, 8)));
  return out;
}

class OrlinthOrder : public OrlinthOrderFixture {
 protected:
  // Signs Orlinth in; the test then stands beside it as one more program of
  // its device session (other_), which knows the order screen's window and
  // the link message as the quote client posts it: "CommMessage" of the
  // session, or the id both programs fall back on.
  void SignInBeside(Orlinth& app) {
    SignIn(app);
    session_ = (root_ / "session").string();
    other_ = std::make_unique<platform::WindowRegistry>(session_);
    ASSERT_TRUE(other_->Ok()) << other_->Error();
    main_ = static_cast<platform::WindowHandle>(std::stoul(app.Dialog()));
    ::setenv("DEVICE_SESSION_DIR", session_.c_str(), 1);
    link_ = platform::RegisterMessageName(u"CommMessage");
    ::unsetenv("DEVICE_SESSION_DIR");
    if (link_ == 0) link_ = 0xF411;
  }

  // Waits until the order screen shows the first snapshot of `contract`,
  // just looked up: its ask, and the price the snapshot set from it, within
  // the contract's limits (the price of the contract before, or "0", lies
  // outside). The taps after it then follow the snapshot however busy the
  // machine, instead of racing it.
  bool WaitForSnapshotOf(Orlinth& app, const sim::Instrument& contract) {
    return testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      const std::string ask = app.Text(kAsk);
      int64_t price = 0;
      return !ask.empty() && ask != "0" && sim::ParsePrice(app.Text(kPrice), contract.priceDecimals, price) &&
             price >= contract.limitDown && price <= contract.limitUp;
    });
  }

  // Places the order screen's default order and answers its question yes,
  // so that the query lists hold it.
  bool PlaceTheDefaultOrder(Orlinth& app) {
    if (!WaitForQuotes(app) || !app.Click(kPlaceOrder)) return false;
    const std::string box = Box(app, "提示");
    return !box.empty() && app.Click(box, kYes);
  }

  std::string session_;
  std::unique_ptr<platform::WindowRegistry> other_;
  platform::WindowHandle main_ = 0;
  std::uint32_t link_ = 0;
};

// A process that takes the lock of `path` and is then stopped (SIGSTOP), as
// another program under a debugger would be. It is killed when the object
// ends, however the test ends (a stopped process obeys SIGKILL).
class StoppedLockHolder {
 public:
  explicit StoppedLockHolder(const std::string& path) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls in the child of a threaded process.
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      const char c = 'l';
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (held_) ::kill(pid_, SIGSTOP);
  }
  ~StoppedLockHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  StoppedLockHolder(const StoppedLockHolder&) = delete;
  StoppedLockHolder& operator=(const StoppedLockHolder&) = delete;
  bool Held() const { return held_; }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

TEST_F(OrlinthOrder, AnOrderAtTheAskIsAskedSentByteForByteAndAnswered) {
  Orlinth app;
  SignIn(app);
  ASSERT_EQ(app.Text(kContract), "cu0805") << "the shipped default contract";
  ASSERT_TRUE(WaitForQuotes(app));
  const std::string ask = app.Text(kAsk);
  EXPECT_EQ(app.Text(kPrice), ask) << "the first snapshot of a buy sets the price to the ask";
  const sim::Instrument* cu = sim::FindContract("cu0805");
  ASSERT_NE(cu, nullptr);
  EXPECT_EQ(app.Text(kLimitUp), sim::FormatPrice(cu->limitUp, cu->priceDecimals));
  EXPECT_EQ(app.Text(kLimitDown), sim::FormatPrice(cu->limitDown, cu->priceDecimals));
  // Three subscriptions after the quote sign-in: two of the contract looked
  // up last (none yet at the start), then the one the refresh looks up.
  const std::vector<std::string> subscribed = Subscribed(FramesOfKind(132));
  ASSERT_EQ(subscribed.size(), 3u);
  EXPECT_EQ(subscribed[2], "1 CU0805");

  // A tap on the empty status line shows no box.
  ASSERT_TRUE(app.Click(kStatusLine));
  for (const auto& w : app.Windows()) EXPECT_NE(w["title"].s, "下单回报");

  const std::string question = "确认发送委托:cu0805,开仓,买入,手数:1,价格:" + ask + "?";
  // No sends nothing and leaves the status line empty.
  ASSERT_TRUE(app.Click(kPlaceOrder));
  std::string box = Box(app, "提示");
  ASSERT_FALSE(box.empty());
  EXPECT_TRUE(BoxSays(app, box, question));
  ASSERT_TRUE(app.Click(box, kNo));
  EXPECT_TRUE(TradeRequests("1|").empty());
  EXPECT_EQ(app.Text(kStatusLine), "");

  ASSERT_TRUE(app.Click(kPlaceOrder));
  box = Box(app, "提示");
  ASSERT_FALSE(box.empty());
  ASSERT_TRUE(app.Click(box, kYes));
  EXPECT_EQ(TradeRequests("1|"), std::vector<std::string>{"1|cu0805|1|" + ask + "|1|1||8001|111111|\r\n"});
  const std::string answer = app.Text(kStatusLine);
  EXPECT_EQ(answer.rfind("委托成功,委托号:", 0), 0u) << answer;

  // A tap on the status line shows the whole answer titled "下单回报"; a
  // double tap shows it once, not one box per tap.
  const testjson::Value status = app.Control(kStatusLine);
  const auto& line = status["rect"].a;
  ASSERT_EQ(line.size(), 4u);
  const std::string middle =
      std::to_string((line[0].Int() + line[2].Int()) / 2) + " " + std::to_string((line[1].Int() + line[3].Int()) / 2);
  for (const char* tap : {"tap", "dbltap"}) {
    SCOPED_TRACE(tap);
    ASSERT_TRUE(app.Ok(std::string(tap) + " " + app.Dialog() + " " + middle));
    box = Box(app, "下单回报");
    ASSERT_FALSE(box.empty());
    ASSERT_TRUE(app.Ok("idle"));
    int boxes = 0;
    for (const auto& w : app.Windows()) boxes += w["title"].s == "下单回报";
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(BoxSays(app, box, answer));
    ASSERT_TRUE(app.Click(box, 1));
    ASSERT_TRUE(app.Ok("idle"));
    for (const auto& w : app.Windows()) EXPECT_NE(w["title"].s, "下单回报") << "no second box behind the first";
  }
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

TEST_F(OrlinthOrder, AnOrderWithoutAnyAnswerSaysItsStateIsUnknown) {
  Orlinth app;
  SignIn(app);
  ASSERT_EQ(trading_.Command("fault code 1 close").substr(0, 2), "OK");
  ASSERT_TRUE(app.Click(kPlaceOrder));
  const std::string box = Box(app, "提示");
  ASSERT_FALSE(box.empty());
  ASSERT_TRUE(app.Click(box, kYes));
  EXPECT_EQ(TradeRequests("1|").size(), 1u);
  EXPECT_EQ(app.Text(kStatusLine), "交易服务器没有应答,委托状态未知,请查询委托.");
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

TEST_F(OrlinthOrder, CloseTodayOutsideExchangeZeroIsSentAsCloseAndShownSo) {
  Orlinth app;
  SignIn(app);
  // After the quote sign-in's own refresh, a typed contract is still looked
  // up when the field loses the focus. SR805 trades on exchange 1; its
  // limits come from the downloaded list.
  ASSERT_TRUE(WaitForQuotes(app));
  ASSERT_TRUE(app.Type(kContract, "SR805"));
  ASSERT_TRUE(app.Click(kQuantity));  // the contract field loses the focus
  const sim::Instrument* sr = sim::FindContract("SR805");
  ASSERT_NE(sr, nullptr);
  EXPECT_EQ(app.Text(kLimitUp), sim::FormatPrice(sr->limitUp, sr->priceDecimals));
  EXPECT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
    return Subscribed(FramesOfKind(132)).back() == "3 SR0805";
  })) << "subscribed";
  // Its first snapshot sets the price to its ask.
  EXPECT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
    const std::string ask = app.Text(kAsk);
    return !ask.empty() && ask != "0" && app.Text(kPrice) == ask && std::stod(ask) <= sr->limitUp;
  }));
  // 平今仓 from the offset list.
  ASSERT_TRUE(app.Click(kOffset));
  ASSERT_TRUE(app.Key("down"));
  ASSERT_TRUE(app.Key("down"));
  ASSERT_TRUE(app.Click(kOffset));
  ASSERT_EQ(app.Text(kOffset), "平今仓");
  const std::string price = app.Text(kPrice);
  ASSERT_TRUE(app.Click(kPlaceOrder));
  const std::string box = Box(app, "提示");
  ASSERT_FALSE(box.empty());
  EXPECT_TRUE(BoxSays(app, box, "确认发送委托:SR805,平仓,买入,手数:1,价格:" + price + "?"));
  ASSERT_TRUE(app.Click(box, kYes));
  EXPECT_EQ(app.Text(kOffset), "平仓");
  EXPECT_EQ(TradeRequests("1|"), std::vector<std::string>{"1|SR805|1|" + price + "|1|2||8001|111111|\r\n"});
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

TEST_F(OrlinthOrder, ExchangeProductsContractsLimitsAndTheMaximumVolume) {
  Orlinth app;
  SignIn(app);
  ASSERT_TRUE(app.Click(1068));  // 连
  testjson::Value products = app.Control(kProducts);
  std::vector<std::string> names;
  for (const auto& item : products["items"].a) names.push_back(item[0].s);
  EXPECT_EQ(names, (std::vector<std::string>{"a 豆一", "c 玉米", "m 豆粕", "p 棕榈油", "y 豆油"}));
  // A tap on the first product lists the contracts of a, not of ag.
  const auto& rect = products["rect"].a;
  ASSERT_EQ(rect.size(), 4u);
  ASSERT_TRUE(app.Ok("tap " + app.Dialog() + " " + std::to_string(rect[0].Int() + 10) + " " +
                     std::to_string(rect[1].Int() + 6)));
  ASSERT_TRUE(app.Ok("idle"));
  std::vector<std::string> contracts;
  const testjson::Value combo = app.Control(kContract);
  for (const auto& item : combo["items"].a) contracts.push_back(item[0].s);
  EXPECT_EQ(contracts, (std::vector<std::string>{"a0805", "a0809"}));
  EXPECT_EQ(app.Text(kContract), "a");
  // Chosen from the list: looked up at once, limits shown.
  ASSERT_TRUE(app.Key("down"));
  EXPECT_EQ(app.Text(kContract), "a0805");
  const sim::Instrument* a = sim::FindContract("a0805");
  ASSERT_NE(a, nullptr);
  const std::string limitUp = sim::FormatPrice(a->limitUp, a->priceDecimals);
  EXPECT_EQ(app.Text(kLimitUp), limitUp);
  EXPECT_EQ(app.Text(kLimitDown), sim::FormatPrice(a->limitDown, a->priceDecimals));
  // A tap on the limit-up price copies it to the price. The tap comes
  // after the contract's first snapshot, which sets the price to the ask.
  ASSERT_TRUE(WaitForSnapshotOf(app, *a));
  ASSERT_TRUE(app.Click(kLimitUp));
  EXPECT_EQ(app.Text(kPrice), limitUp);
  // The quantity field asks for the largest quantity.
  trading_.Command("clear");
  ASSERT_TRUE(app.Click(kQuantity));
  EXPECT_EQ(TradeRequests("200|"), std::vector<std::string>{"200|8001|a0805|1|1|0\r\n"});
  const std::string max = app.Text(kMaxVolume);
  EXPECT_FALSE(max.empty());
  EXPECT_EQ(max.find_first_not_of("0123456789"), std::string::npos) << max;
  // Each entry into the quantity asks again: a refusal leaves the figure, a
  // reply without a leading number shows 0, never the previous figure.
  const struct {
    const char* reply;
    const char* shown;
  } replies[] = {{"37;可委托数量", "37"}, {"查询失败:合约代码不存在", "37"}, {"可委托数量未知", "0"}, {"-5", "-5"}};
  for (const auto& r : replies) {
    SCOPED_TRACE(r.reply);
    ASSERT_EQ(trading_
                  .Command("fault code 200 raw " +
                           testing_support::ToHex(platform::WideToGbkBytes(platform::Utf8ToWide(r.reply))))
                  .substr(0, 2),
              "OK");
    ASSERT_TRUE(app.Click(kPrice));
    ASSERT_TRUE(app.Click(kQuantity));
    EXPECT_EQ(app.Text(kMaxVolume), r.shown);
  }
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

// The quote server pushes nothing, and the test holds its snapshots back
// and hands the order screen its own when it chooses.
class OrlinthGivenSnapshots : public OrlinthOrder {
 protected:
  void SetUp() override { Prepare({"--tick-ms", "0"}); }
};

// A contract just looked up gets its price from its first snapshot, unless
// the trader set a price for it before that snapshot came: a tapped limit,
// a typed or a stepped price stays. A price set before the contract was
// chosen gives way, and so does one set before the side was changed (the
// side puts the market's price in); every later snapshot sets the price as
// ever.
TEST_F(OrlinthGivenSnapshots, APriceTheTraderSetBeforeTheFirstSnapshotStays) {
  Orlinth app;
  SignIn(app);
  ASSERT_TRUE(WaitForQuotes(app));
  const std::vector<std::string> conns = QuoteConnections();
  ASSERT_EQ(conns.size(), 1u);
  ASSERT_EQ(quotes_.Last("SET delay 600000"), "OK");  // the server's own snapshots come after the test
  const auto chooseSide = [&](const std::string& side) {
    if (app.Text(kDirection) != side &&
        !(app.Click(kDirection) && app.Key(side == "卖出" ? "down" : "up") && app.Click(kDirection)))
      return false;
    return app.Text(kDirection) == side;
  };
  enum class Shown { kTraders, kAsk, kBid };
  const struct {
    const char* what;
    const char* contract;
    std::function<bool()> beforeChoice, afterChoice;
    Shown shown;
  } cases[] = {
      {"the limit-up tapped", "a0805", nullptr, [&] { return app.Click(kLimitUp); }, Shown::kTraders},
      {"a price typed", "a0809", nullptr, [&] { return app.Type(kPrice, "4321"); }, Shown::kTraders},
      {"the limit-down tapped and stepped up", "a0805", nullptr,
       [&] { return app.Click(kLimitDown) && app.Click(1064); }, Shown::kTraders},
      {"nothing set", "a0809", nullptr, nullptr, Shown::kAsk},
      {"a price typed before the choice", "a0805", [&] { return app.Type(kPrice, "4321"); }, nullptr, Shown::kAsk},
      {"the limit-up tapped, then the side changed", "a0809", nullptr,
       [&] { return app.Click(kLimitUp) && chooseSide("卖出"); }, Shown::kBid},
  };
  int32_t bid = 4400;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const sim::Instrument* ins = sim::FindContract(c.contract);
    ASSERT_NE(ins, nullptr);
    if (c.beforeChoice) {
      ASSERT_TRUE(c.beforeChoice());
    }
    // Leaving the typed contract looks it up and subscribes it.
    ASSERT_TRUE(app.Type(kContract, c.contract));
    ASSERT_TRUE(app.Click(kQuantity));
    ASSERT_EQ(app.Text(kLimitUp), sim::FormatPrice(ins->limitUp, ins->priceDecimals));
    if (c.afterChoice) {
      ASSERT_TRUE(c.afterChoice());
    }
    ASSERT_EQ(app.Text(kAsk), "0") << "no snapshot yet";
    const std::string traders = app.Text(kPrice);
    // The first snapshot, then a later one.
    for (int n = 0; n < 2; ++n, bid += 10) {
      SCOPED_TRACE(n == 0 ? "the first snapshot" : "a later snapshot");
      const std::string bidText = std::to_string(bid), askText = std::to_string(bid + 5);
      ASSERT_EQ(quotes_.Last("SEND " + conns[0] + " " + testing_support::ToHex(SnapshotBody(*ins, bid, bid + 5))),
                "OK 1");
      ASSERT_TRUE(
          testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) { return app.Text(kAsk) == askText; }));
      const Shown shown = n == 0 ? c.shown : c.shown == Shown::kBid ? Shown::kBid : Shown::kAsk;
      EXPECT_EQ(app.Text(kPrice), shown == Shown::kTraders ? traders : shown == Shown::kAsk ? askText : bidText);
    }
    ASSERT_TRUE(chooseSide("买入"));
  }
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

TEST_F(OrlinthOrder, PushedUpdatesOfTheContractChangeOnlyTheirBoxes) {
  Orlinth app;
  SignIn(app);
  ASSERT_TRUE(WaitForQuotes(app));
  const std::vector<std::string> conns = QuoteConnections();
  ASSERT_EQ(conns.size(), 1u);
  const std::string bid = app.Text(kBid), ask = app.Text(kAsk), askVolume = app.Text(kAskVolume),
                    price = app.Text(kPrice);
  // The bid volume alone.
  ASSERT_EQ(quotes_.Last("SEND " + conns[0] + " " + testing_support::ToHex(TickBody(1, "CU0805", {{15, 4321}}))),
            "OK 1");
  EXPECT_TRUE(
      testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) { return app.Text(kBidVolume) == "4321"; }));
  EXPECT_EQ(app.Text(kBid), bid);
  EXPECT_EQ(app.Text(kAsk), ask);
  EXPECT_EQ(app.Text(kAskVolume), askVolume);
  EXPECT_EQ(app.Text(kPrice), price) << "a push does not move the price";
  // Another instrument, and fields the screen does not show, change nothing.
  ASSERT_EQ(quotes_.Last("SEND " + conns[0] + " " + testing_support::ToHex(TickBody(1, "CU0806", {{15, 99}}))), "OK 1");
  ASSERT_EQ(
      quotes_.Last("SEND " + conns[0] + " " + testing_support::ToHex(TickBody(1, "CU0805", {{4, 1}, {9, 2}, {11, 3}}))),
      "OK 1");
  ASSERT_EQ(quotes_.Last("SEND " + conns[0] + " " + testing_support::ToHex(TickBody(1, "CU0805", {{17, 77}}))), "OK 1");
  EXPECT_TRUE(
      testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) { return app.Text(kAskVolume) == "77"; }));
  EXPECT_EQ(app.Text(kBidVolume), "4321");

  // A contract the code table does not know, or of 3 characters, is not
  // subscribed.
  const size_t before = FramesOfKind(132).size();
  for (const char* typed : {"zz0805", "cu0"}) {
    ASSERT_TRUE(app.Type(kContract, typed));
    ASSERT_TRUE(app.Click(kQuantity));
  }
  EXPECT_EQ(FramesOfKind(132).size(), before);
  EXPECT_EQ(app.Text(kBid), "0");
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

// The quote server's own pushes move the ask with the bid: the order screen's
// ask is never left behind a bid that moved past it.
TEST_F(OrlinthOrder, ServerPushesMoveTheAskWithTheBid) {
  Orlinth app;
  SignIn(app);
  ASSERT_TRUE(WaitForQuotes(app));
  const std::string firstAsk = app.Text(kAsk);
  std::string lastAsk;
  EXPECT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs,
                                      [&](int) {
                                        EXPECT_EQ(quotes_.Last("PUSH"), "OK");
                                        // Both boxes from one look at the screen.
                                        std::string bid, ask;
                                        const testjson::Value screen = app.Tree(app.Dialog());
                                        for (const auto& c : screen["children"].a) {
                                          if (c["id"].Int() == kBid) bid = c["text"].s;
                                          if (c["id"].Int() == kAsk) ask = c["text"].s;
                                        }
                                        EXPECT_LT(std::stod(bid), std::stod(ask));
                                        lastAsk = ask;
                                        return ask != firstAsk;
                                      }))
      << "the ask stays at " << lastAsk;
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

TEST_F(OrlinthOrder, AServerThatClosesAfterTheSignInSeesPacedReconnectsThenQuotesAgain) {
  ASSERT_EQ(quotes_.Last("SET close-after 1"), "OK");
  Orlinth app;
  SignIn(app);
  // Three sign-ins, each on a new connection closed after its reply: the
  // server closes the first (under load it may not have answered yet, so
  // this waits for the close rather than looking once).
  ASSERT_EQ(quotes_.Last("WAIT connections 0 " + std::to_string(testsupport::kAnswerTimeoutMs)), "OK 0");
  EXPECT_TRUE(
      testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) { return FramesOfKind(205).size() >= 3; }));
  std::vector<QuoteFrame> logins = FramesOfKind(205);
  ASSERT_GE(logins.size(), 3u);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_NE(logins[i].conn, logins[i - 1].conn);
    EXPECT_GE(logins[i].atMs - logins[i - 1].atMs, 900) << "reconnects at least about a second apart";
  }
  ASSERT_EQ(quotes_.Last("RESET"), "OK");
  EXPECT_TRUE(WaitForQuotes(app)) << "the next reconnect brings the quotes back";
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

// The quote server stops and comes back on the same port a few seconds
// later: the reconnects that fail meanwhile are paced and go on, and the
// bid and ask follow the new server's pushes without a restart.
TEST_F(OrlinthOrder, AfterTheQuoteServerWasDownForSecondsTheBoxesFollowPushesAgain) {
  const int port = quotes_.Port();
  Orlinth app;
  SignIn(app);
  ASSERT_TRUE(WaitForQuotes(app));
  quotes_.Stop();
  // The outage itself: long enough for the first reconnects to fail.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  ASSERT_TRUE(quotes_.Start({"--port", std::to_string(port)}));
  // Back within the pause after a few failures (1 + 2 + 4 s, then 8 s).
  ASSERT_TRUE(testsupport::Eventually(30000, [&](int) { return !FramesOfKind(132).empty(); }))
      << "no subscription on the new server";
  const std::vector<std::string> conns = QuoteConnections();
  ASSERT_EQ(conns.size(), 1u);
  for (int32_t bid : {12345, 12350}) {
    // Pushed again while a late snapshot of the repeated subscriptions may
    // still overwrite it.
    EXPECT_TRUE(testsupport::Eventually(
        testsupport::kAnswerTimeoutMs,
        [&](int) {
          quotes_.Last("SEND " + conns[0] + " " +
                       testing_support::ToHex(TickBody(1, "CU0805", {{14, bid}, {16, bid + 10}})));
          return app.Text(kBid) == std::to_string(bid) && app.Text(kAsk) == std::to_string(bid + 10);
        }))
        << app.Text(kBid) << " " << app.Text(kAsk);
  }
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

// Another program of the device session posts the order screen messages
// that only Orlinth's own threads and windows send: a pointer in a
// parameter, a control's notification, the order button's command and the
// question box's answer. Each is dropped; the program goes on answering and
// asks about no order.
TEST_F(OrlinthOrder, MessagesForgedByAnotherProgramAreDropped) {
  Orlinth app;
  SignInBeside(app);
  const auto titles = [&] {
    std::vector<std::string> out;
    for (const auto& w : app.Windows()) out.push_back(w["title"].s);
    return out;
  };
  const std::vector<std::string> before = titles();
  const ForgedMessage cases[] = {
      {"quote data with a bogus body pointer", 0x7E9, 0xDEAD0000, 100},
      {"a notification with a bogus header pointer", 0x4E, kContract, 0x1234},
      {"the order button's command", 0x111, kPlaceOrder, 0},
      {"the question box's yes", 0x111, kYes, 0},
      {"a close", 0x10, 0, 0},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(other_->Post(main_, c.id, c.wParam, c.lParam)) << c.what;
    EXPECT_TRUE(app.Ok("idle")) << c.what;
    ASSERT_TRUE(app.Running()) << c.what;
    EXPECT_EQ(titles(), before) << c.what;
  }
  EXPECT_TRUE(TradeRequests("1|").empty()) << "an order went out";
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

// Another program stops while it holds the command block's lock and the
// session's window-list lock: a trade command from the quote client then
// finds both taken, and Orlinth still answers within a few seconds.
TEST_F(OrlinthOrder, AnotherProgramStoppedHoldingTheSessionLocksFreezesNothing) {
  Orlinth app;
  SignInBeside(app);
  {
    StoppedLockHolder block(session_ + "/shmlock-ProcessShareMem"), windows(session_ + "/windows.lock");
    ASSERT_TRUE(block.Held());
    ASSERT_TRUE(windows.Held());
    ASSERT_TRUE(other_->Post(main_, link_, 2, 0));  // COMM_ACTIVATE
    // The message reaches the queue a moment after the post. Once handled,
    // it waits for the block's lock, for a bounded time: one "idle" takes
    // that long, none takes for ever.
    bool answered = true, waited = false;
    testsupport::Eventually(15000, [&](int) {
      const auto asked = std::chrono::steady_clock::now();
      answered = app.Ok("idle") && std::chrono::steady_clock::now() - asked < std::chrono::seconds(10);
      waited = std::chrono::steady_clock::now() - asked >= platform::FileLock::kDefaultWait / 2;
      return !answered || waited;
    });
    EXPECT_TRUE(answered) << "Orlinth stopped answering";
    EXPECT_TRUE(waited) << "the link message was not handled";
  }
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

// A flood of link messages that each bring the order screen forward, where
// it already is: the session's window list is never rewritten, and a trade
// command posted after the flood is still taken.
TEST_F(OrlinthOrder, AFloodOfLinkMessagesRewritesNoWindowList) {
  Orlinth app;
  SignInBeside(app);
  // A second name for the list as it is now keeps its file alive, so that
  // a rewritten list, a new file, can never take the old one's number.
  const std::string kept = (root_ / "windows.before").string();
  const auto sameList = [&] {
    struct stat now {
    }, then{};
    return ::stat((session_ + "/windows").c_str(), &now) == 0 && ::stat(kept.c_str(), &then) == 0 &&
           now.st_ino == then.st_ino;
  };
  ASSERT_TRUE(app.Ok("idle"));
  ASSERT_EQ(::link((session_ + "/windows").c_str(), kept.c_str()), 0);
  // Each post is made again while the mailbox is full, so that none is lost
  // on the way; fewer in all than the program's queue takes from others.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      return other_->Post(main_, link_, 99, 0);  // COMM_DETACH
    })) << i;
  }
  // Then a trade command through the block: its arrival shows that the
  // flood before it was handled.
  ::setenv("DEVICE_SESSION_DIR", session_.c_str(), 1);
  platform::SharedMemory block;
  const bool opened = block.Open(u"ProcessShareMem", 512);
  ::unsetenv("DEVICE_SESSION_DIR");
  ASSERT_TRUE(opened);
  const std::u16string command = u"Entrust|1|al0805|B|17";
  {
    platform::FileLock lock;
    ASSERT_TRUE(block.LockContent(lock));
    std::vector<uint8_t> bytes(block.Size());
    for (size_t i = 0; i < command.size(); ++i) platform::PutU16(bytes.data() + 2 * i, command[i]);
    ASSERT_TRUE(block.Write(bytes.data()));
  }
  ASSERT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
    return other_->Post(main_, link_, 2, static_cast<int64_t>(2 * command.size()));  // COMM_ACTIVATE
  }));
  EXPECT_TRUE(
      testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) { return app.Text(kContract) == "al0805"; }));
  EXPECT_TRUE(sameList()) << "the window list was rewritten";
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

TEST_F(OrlinthOrder, ARefusedQuoteSignInIsNotRetried) {
  ASSERT_EQ(quotes_.Last("SET refuse-login 3"), "OK");
  Orlinth app;
  SignIn(app);
  EXPECT_TRUE(
      testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) { return FramesOfKind(205).size() == 1; }));
  // Longer than the pause before a retry: still the one sign-in.
  EXPECT_EQ(quotes_.Last("WAIT frames 2 2500").substr(0, 7), "TIMEOUT");
  EXPECT_EQ(FramesOfKind(205).size(), 1u);
  EXPECT_EQ(app.Text(kAsk), "") << "no quotes";
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

TEST_F(OrlinthOrder, ADamagedQuotePortOpensNoConnection) {
  WriteQuoteLogin(65536 + quotes_.Port());
  Orlinth app;
  SignIn(app);
  ASSERT_TRUE(app.Click(kQuantity));
  EXPECT_EQ(quotes_.Last("WAIT connections 1 1000").substr(0, 7), "TIMEOUT") << "not the port it wraps to";
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

// The keypad types into the last of contract, price and quantity that had
// the focus; the steppers and the side work on what it typed.
TEST_F(OrlinthOrder, KeypadStepperAndSideWorkOnTheFields) {
  Orlinth app;
  SignIn(app);
  ASSERT_TRUE(WaitForQuotes(app));
  const std::string price = app.Text(kPrice);
  // No field had the focus yet: nothing changes.
  ASSERT_TRUE(app.Click(1050));
  EXPECT_EQ(app.Text(kPrice), price);
  EXPECT_EQ(app.Text(kContract), "cu0805");
  ASSERT_TRUE(app.Type(kContract, "SR8"));
  for (int key : {1059, 1054})  // "0", "5"
    ASSERT_TRUE(app.Click(key));
  EXPECT_EQ(app.Text(kContract), "SR805");
  ASSERT_TRUE(app.Type(kPrice, ""));
  for (int key : {1052, 1057, 1059, 1059, 1070, 1054, 1019})  // "3800.5", then "←"
    ASSERT_TRUE(app.Click(key));
  EXPECT_EQ(app.Text(kPrice), "3800.");
  EXPECT_EQ(app.Text(kContract), "SR805") << "only the last field typed into";
  ASSERT_TRUE(app.Click(1064));
  EXPECT_EQ(app.Text(kPrice), "3801") << "SR steps by its tick";
  ASSERT_TRUE(app.Click(1062));
  EXPECT_EQ(app.Text(kQuantity), "2");
  ASSERT_TRUE(app.Click(1060));
  ASSERT_TRUE(app.Click(1060));
  EXPECT_EQ(app.Text(kQuantity), "1");
  // Selling takes the bid as the price.
  ASSERT_TRUE(app.Click(kDirection));
  ASSERT_TRUE(app.Key("down"));
  ASSERT_TRUE(app.Click(kDirection));
  EXPECT_EQ(app.Text(kDirection), "卖出");
  EXPECT_EQ(app.Text(kPrice), app.Text(kBid));
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

// "确定" on the keypad moves the focus on from the field the keypad types
// into, although the tap gave the focus to the key: the next field in the
// screen's order, where the keypad then types when it is one of its fields.
TEST_F(OrlinthOrder, KeypadNextMovesOnFromTheFieldTheKeypadTypesInto) {
  for (const char* screen : {"240x320", "320x240"}) {
    SCOPED_TRACE(screen);
    Orlinth app;
    SignIn(app, screen);
    ASSERT_TRUE(WaitForQuotes(app));
    const auto productSelection = [&app] {
      std::vector<long long> out;
      const testjson::Value products = app.Control(kProducts);
      for (const auto& v : products["selection"].a) out.push_back(v.Int());
      return out;
    };
    const std::vector<long long> productsBefore = productSelection();
    // From the quantity to the price: the next digit replaces the price.
    ASSERT_TRUE(app.Click(kQuantity));
    ASSERT_TRUE(app.Click(kKeyNext));
    ASSERT_TRUE(app.Click(1056));  // "7"
    EXPECT_EQ(app.Text(kPrice), "7");
    EXPECT_EQ(app.Text(kQuantity), "1");
    // From the price to the order button, which Enter then presses.
    ASSERT_TRUE(app.Click(kKeyNext));
    ASSERT_TRUE(app.Key("enter"));
    const std::string box = Box(app, "提示");
    ASSERT_FALSE(box.empty());
    EXPECT_TRUE(BoxSays(app, box, "确认发送委托:cu0805,开仓,买入,手数:1,价格:7?"));
    ASSERT_TRUE(app.Click(box, kNo));
    // From the contract to the side, which an arrow key then changes; the
    // product list and the contract stay as they were.
    ASSERT_TRUE(app.Click(kContract));
    ASSERT_TRUE(app.Click(kKeyNext));
    ASSERT_TRUE(app.Key("down"));
    EXPECT_EQ(app.Text(kDirection), "卖出");
    EXPECT_EQ(app.Text(kContract), "cu0805");
    EXPECT_EQ(productSelection(), productsBefore);
    EXPECT_EQ(app.ExitFromMain(20000), 0);
  }
}

// The positions dialog through the menu: a crafted reply, one position
// chosen by "平仓" or by a double tap, and what the order screen makes of it.
TEST_F(OrlinthOrder, AChosenPositionFillsAClosingOrder) {
  Orlinth app;
  SignIn(app);
  const std::string main = app.Dialog();
  struct Case {
    const char* direction;
    bool doubleTap;
    const char* side;    // the direction shown afterwards
    const char* status;  // the status line afterwards
  } cases[] = {
      {"买", false, "卖出", ""},
      {"卖", true, "买入", ""},
      {"多", false, "买入", "有错误发生，请重新操作"},  // neither: the side stays as it was
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    const std::string reply =
        std::string("13|账号;序号;合约;买卖;持仓均价;今仓;持仓量;浮动盈亏|8001;1;SR805;") + c.direction + ";3800;2;3;0";
    ASSERT_EQ(trading_
                  .Command("fault code 13 raw " +
                           testing_support::ToHex(platform::WideToGbkBytes(platform::Utf8ToWide(reply))))
                  .substr(0, 2),
              "OK");
    ASSERT_TRUE(app.Command(main, 32782));
    const std::string positions = app.WaitForWindow("Dialog");
    ASSERT_FALSE(positions.empty());
    testjson::Value list = app.Control(positions, 1015);
    ASSERT_EQ(list["items"].a.size(), 1u);
    const auto& r = list["rect"].a;
    const int rowY = r[1].Int() + 18 + 8;  // header, then the middle of row 0
    const std::string at = " " + std::to_string(r[0].Int() + 20) + " " + std::to_string(rowY);
    if (c.doubleTap) {
      ASSERT_TRUE(app.Ok("dbltap " + positions + at));
    } else {
      ASSERT_TRUE(app.Ok("tap " + positions + at));
      ASSERT_TRUE(app.Ok("idle"));
      ASSERT_TRUE(app.Ok("click " + positions + " 1026"));
    }
    ASSERT_TRUE(app.Ok("idle"));
    EXPECT_EQ(app.Control(main, kContract)["text"].s, "SR805");
    EXPECT_EQ(app.Control(main, kQuantity)["text"].s, "3");
    EXPECT_EQ(app.Control(main, kOffset)["text"].s, "平仓");
    EXPECT_EQ(app.Control(main, kDirection)["text"].s, c.side);
    EXPECT_EQ(app.Control(main, kStatusLine)["text"].s, c.status);
  }
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

// Each menu command opens its dialog, which asks the server at once; the
// order just placed shows in the orders dialog.
TEST_F(OrlinthOrder, TheMenuOpensEachQueryDialog) {
  Orlinth app;
  SignIn(app);
  const std::string main = app.Dialog();
  ASSERT_TRUE(PlaceTheDefaultOrder(app));
  struct Case {
    int command;
    const char* status;
    int list;
    int close;
  } cases[] = {
      {32786, "查委托成功!", 1022, 1019},
      {32787, "查资金成功.", 1018, 2},
      {32784, "查成交成功.", 1021, 2},
      {32782, "查询持仓成功.", 1015, 1020},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(app.Command(main, c.command));
    const std::string dialog = app.WaitForWindow("Dialog");
    ASSERT_FALSE(dialog.empty());
    EXPECT_EQ(app.Control(dialog, 1000)["text"].s, c.status);
    if (c.command == 32786) {
      const auto items = app.Control(dialog, c.list)["items"].a;
      ASSERT_FALSE(items.empty());
      EXPECT_EQ(items.back()[2].s, "cu0805") << "the order placed";
    }
    ASSERT_TRUE(app.Click(dialog, c.close));
    EXPECT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
      for (const auto& w : app.Windows())
        if (w["title"].s == "Dialog") return false;
      return true;
    }));
  }
  // The about box.
  ASSERT_TRUE(app.Command(main, 32780));
  const std::string about = app.WaitForWindow("关于...");
  ASSERT_FALSE(about.empty());
  ASSERT_TRUE(app.Click(about, 1));
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

// The query lists are wider than the screen either way up: each scrolls
// sideways to its hidden columns (the orders' 状态 among them).
TEST_F(OrlinthOrder, QueryListsScrollSidewaysToTheirLastColumn) {
  for (const char* screen : {"240x320", "320x240"}) {
    SCOPED_TRACE(screen);
    Orlinth app;
    SignIn(app, screen);
    const std::string main = app.Dialog();
    ASSERT_TRUE(PlaceTheDefaultOrder(app));
    struct Case {
      int command;
      const char* name;
      int list;
      int close;
    } cases[] = {{32786, "orders", 1022, 1019}, {32782, "positions", 1015, 1020}, {32784, "deals", 1021, 2}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_TRUE(app.Command(main, c.command));
      const std::string dialog = app.WaitForWindow("Dialog");
      ASSERT_FALSE(dialog.empty());
      const testjson::Value list = app.Control(dialog, c.list);
      ASSERT_EQ(list["class"].s, "ListView");
      scrolltaps::ExpectScrollsSideways(app, scrolltaps::HandleOf(list),
                                        std::string(VQ_BINARY_DIR) + "/orlinth-" + c.name + "-scroll-" + screen);
      ASSERT_TRUE(app.Click(dialog, c.close));
      ASSERT_TRUE(testsupport::Eventually(testsupport::kAnswerTimeoutMs, [&](int) {
        for (const auto& w : app.Windows())
          if (w["title"].s == "Dialog") return false;
        return true;
      }));
    }
    EXPECT_EQ(app.ExitFromMain(20000), 0);
  }
}

// The deals dialog's pickers start at the program's local date, here another
// day than the UTC date, and a history query sends both.
TEST_F(OrlinthOrder, DealPickersStartAtTheLocalDate) {
  const std::string tz = OtherDayTz();
  std::string today;
  {
    const std::time_t now = std::time(nullptr);
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", tz.c_str(), 1);
    tzset();
    std::tm local{};
    localtime_r(&now, &local);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    today = buf;
    if (old)
      setenv("TZ", saved.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  Orlinth app;
  SignIn(app, "240x320", {"TZ=" + tz});
  trading_.Command("clear");
  ASSERT_TRUE(app.Command(app.Dialog(), 32784));
  const std::string deals = app.WaitForWindow("Dialog");
  ASSERT_FALSE(deals.empty());
  const std::string shown = today.substr(0, 4) + "-" + today.substr(4, 2) + "-" + today.substr(6, 2);
  EXPECT_EQ(app.Control(deals, 1024)["text"].s, shown);
  EXPECT_EQ(app.Control(deals, 1101)["text"].s, shown);
  ASSERT_TRUE(app.Click(deals, 1019));  // 历史成交
  EXPECT_EQ(TradeRequests("120|"), std::vector<std::string>{"120|8001|400|" + today + "|" + today + "|\r\n"});
  EXPECT_EQ(app.Control(deals, 1000)["text"].s, "查成交成功.");
  ASSERT_TRUE(app.Click(deals, 2));
  EXPECT_EQ(app.ExitFromMain(20000), 0);
}

// The deals dialog's date pickers as a user meets them, both ways up: the
// arrow opens a month calendar beside the picker, its left arrow shows the
// month before, a tap on a day picks it and closes the calendar, and the
// history query sends that date; a tap on a field shows it highlighted and
// `up` changes that field alone.
TEST_F(OrlinthOrder, DealPickersOpenACalendarAndStepTheHighlightedField) {
  using namespace std::chrono;
  for (const std::string screen : {"240x320", "320x240"}) {
    SCOPED_TRACE(screen);
    Orlinth app;
    SignIn(app, screen);
    ASSERT_TRUE(app.Command(app.Dialog(), 32784));
    const std::string deals = app.WaitForWindow("Dialog");
    ASSERT_FALSE(deals.empty());
    auto topLevel = [&](const std::string& key, const std::string& value) {
      for (const auto& w : app.Windows())
        if ((key == "class" ? w["class"].s : HandleOf(w)) == value) return w;
      return testjson::Value{};
    };
    auto rectOf = [](const testjson::Value& v) {
      const testjson::Value& r = v["rect"];
      return platform::Rect{r[0].Int(), r[1].Int(), r[2].Int(), r[3].Int()};
    };
    const platform::Rect dialog = rectOf(topLevel("handle", deals));
    const testjson::Value start = app.Control(deals, 1024);
    ASSERT_EQ(start["class"].s, "DateTime");
    const platform::Rect picker = rectOf(start);  // in the dialog
    const std::string today = start["text"].s;
    ASSERT_EQ(today.size(), 10u);
    const year_month_day shown{year{std::stoi(today.substr(0, 4))}, month{unsigned(std::stoi(today.substr(5, 2)))},
                               day{unsigned(std::stoi(today.substr(8, 2)))}};
    ASSERT_TRUE(shown.ok());

    // The arrow at the picker's right end opens the calendar of its month.
    ASSERT_TRUE(app.Ok("tap " + deals + " " + std::to_string(picker.right - 5) + " " +
                       std::to_string((picker.top + picker.bottom) / 2)));
    ASSERT_TRUE(app.Ok("idle"));
    testjson::Value calendar = topLevel("class", "MonthCal");
    ASSERT_TRUE(calendar["visible"].b);
    char expected[16];
    std::snprintf(expected, sizeof expected, "%04d-%02u", int(shown.year()), unsigned(shown.month()));
    EXPECT_EQ(calendar["title"].s, expected);
    // Wholly on the screen's work area, beside the picker and not over it.
    const platform::Rect cal = rectOf(calendar);
    const platform::Rect onScreen = picker.Offset(dialog.left, dialog.top);
    const int width = screen == "240x320" ? 240 : 320, height = screen == "240x320" ? 320 : 240;
    EXPECT_GE(cal.left, 0);
    EXPECT_LE(cal.right, width);
    EXPECT_GE(cal.top, 26);
    EXPECT_LE(cal.bottom, height - 26);
    EXPECT_TRUE(cal.top >= onScreen.bottom || cal.bottom <= onScreen.top) << "over the picker";
    const std::string dir = std::string(VQ_BINARY_DIR) + "/orlinth-deal-calendar-" + screen;
    platform::Bitmap picture;
    ASSERT_TRUE(scrolltaps::Shot(app, "screen", dir + "-open.png", picture));

    // Eight rows of seven cells inside a one-pixel frame: the title row with
    // the arrows, the weekdays from Sunday, six weeks.
    auto tapCell = [&](int column, int row) {
      const int cw = (cal.Width() - 2) / 7, ch = (cal.Height() - 2) / 8;
      return app.Ok("tapscreen " + std::to_string(cal.left + 1 + column * cw + cw / 2) + " " +
                    std::to_string(cal.top + 1 + row * ch + ch / 2)) &&
             app.Ok("idle");
    };
    ASSERT_TRUE(tapCell(0, 0));
    const year_month before = year_month{shown.year(), shown.month()} - months{1};
    std::snprintf(expected, sizeof expected, "%04d-%02u", int(before.year()), unsigned(before.month()));
    EXPECT_EQ(topLevel("class", "MonthCal")["title"].s, expected);
    EXPECT_EQ(app.Control(deals, 1024)["text"].s, today) << "showing a month picks nothing";
    ASSERT_TRUE(scrolltaps::Shot(app, "screen", dir + "-month-back.png", picture));
    // The 15th, counted from the weekday of the 1st.
    const int cell = int(weekday{sys_days{before / 1}}.c_encoding()) + 14;
    ASSERT_TRUE(tapCell(cell % 7, 2 + cell / 7));
    EXPECT_TRUE(topLevel("class", "MonthCal").o.empty()) << "the calendar closed";
    const std::string picked = std::string(expected) + "-15";
    EXPECT_EQ(app.Control(deals, 1024)["text"].s, picked);
    ASSERT_TRUE(app.Click(deals, 1019));  // 历史成交
    const std::string compact = picked.substr(0, 4) + picked.substr(5, 2) + "15";
    const std::string end = today.substr(0, 4) + today.substr(5, 2) + today.substr(8, 2);
    EXPECT_EQ(TradeRequests("120|"), std::vector<std::string>{"120|8001|400|" + compact + "|" + end + "|\r\n"});

    // A tap on the end picker's year selects it, shown highlighted.
    const platform::Rect endPicker = rectOf(app.Control(deals, 1101));
    ASSERT_TRUE(app.Ok("tap " + deals + " " + std::to_string(endPicker.left + 8) + " " +
                       std::to_string((endPicker.top + endPicker.bottom) / 2)));
    ASSERT_TRUE(app.Ok("idle"));
    testjson::Value endState = app.Control(deals, 1101);
    EXPECT_EQ(endState["selection"].a.size(), 1u);
    EXPECT_EQ(endState["selection"].a.empty() ? -1 : endState["selection"].a[0].Int(), 0);
    ASSERT_TRUE(scrolltaps::Shot(app, deals, dir + "-year.png", picture));
    int highlighted = 0, lastX = -1;
    const int midY = (endPicker.top + endPicker.bottom) / 2;
    for (int x = endPicker.left; x < endPicker.right; ++x)
      if (picture.GetPixel(x, midY) == platform::Rgb(0, 0, 128)) {
        ++highlighted;
        lastX = x;
      }
    EXPECT_GT(highlighted, 10) << "the year shows highlighted";
    EXPECT_LT(lastX, endPicker.left + endPicker.Width() / 2) << "the year alone";
    ASSERT_TRUE(app.Key("up"));
    const std::string next = std::to_string(std::stoi(today.substr(0, 4)) + 1) + today.substr(4);
    EXPECT_EQ(app.Control(deals, 1101)["text"].s, next);
    EXPECT_EQ(app.Control(deals, 1024)["text"].s, picked);
    ASSERT_TRUE(app.Click(deals, 2));
    EXPECT_EQ(app.ExitFromMain(20000), 0);
    trading_.Command("clear");
  }
}

class OrlinthFastPushes : public OrlinthOrderFixture {
 protected:
  void SetUp() override { Prepare({"--tick-ms", "5"}); }
};

TEST_F(OrlinthFastPushes, ExitWhileTheServerPushesFastEndsEveryTime) {
  for (int run = 0; run < 5; ++run) {
    Orlinth app;
    SignIn(app);
    ASSERT_TRUE(WaitForQuotes(app)) << run;
    EXPECT_EQ(app.ExitFromMain(5000), 0) << "run " << run;
  }
}

}  // namespace
