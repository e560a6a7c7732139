// Every request line of the three dialects, byte for byte as the trading test
// server received it, and the result each dialect gives for a reply.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TradingServerProcess.h"
#include "trading/TradeApiB.h"

namespace trading {
namespace {

using testing_support::TradingServerProcess;

// kLive builds CTradeApiC, kA builds CTradeApiA and kB builds CTradeApiB; each case picks its
// dialect by these values.
enum Dialect { kLive, kA, kB };

// Returns the dialect's implementation as the base type. The final nullptr is reached only for a
// value outside the three enumerators.
std::unique_ptr<CTradeApi> Make(Dialect d) {
  switch (d) {
    case kLive:
      return std::make_unique<CTradeApiC>();
    case kA:
      return std::make_unique<CTradeApiA>();
    case kB:
      return std::make_unique<CTradeApiB>();
  }
  return nullptr;
}

using testing_support::ToHex;

class RequestLinesTest : public ::testing::Test {
 protected:
  // Every test starts its own trading server process. If the server fails to start, the test stops
  // before any case runs.
  void SetUp() override { ASSERT_TRUE(server.Start()); }
  // The interface is held and destroyed through its base, as the program does.
  std::unique_ptr<CTradeApi> Api(Dialect d) {
    auto api = Make(d);
    // The interface points at the local server on whatever port this server process reports.
    api->SetServer(u"127.0.0.1", server.Port());
    api->SetAccount(u"8001", u"密1");  // the password goes out in GBK: C3 DC 31
    // Every reply here is expected: generous bounds, so a busy machine cannot miss them.
    api->SetTimeouts(testsupport::kAnswerTimeoutMs, testsupport::kAnswerTimeoutMs);
    return api;
  }
  TradingServerProcess server;
};

using Call = std::function<int(CTradeApi&, platform::WString&)>;

struct LineCase {
  const char* name;
  Dialect dialect;
  Call call;
  const char* line;  // nullptr: nothing is sent
};

// Each case clears the server's record of requests, builds a fresh interface and makes one call.
// It then compares what arrived in hex, so zero and high bytes show in a failure. The order cases
// trace the mapping: direction 0 is sent as 1, and 1 or 5 as 2; offsets 0, 1 and 3 are sent as 1,
// 2 and 4. In dialect A, Request5 with 7 sends 1 and with 0 sends 2.
TEST_F(RequestLinesTest, EveryLineIsSentByteForByte) {
  // Every literal holding the password is split after \xdc. A hex escape takes every following hex
  // digit, so it would swallow the 1 that ends the password.
  const std::vector<LineCase> cases = {
      // Live dialect.
      {"login", kLive, [](CTradeApi& a, auto& o) { return a.Login(o); },
       "0|2|8001|\xc3\xdc"
       "1|\r\n"},
      {"order buy open", kLive, [](CTradeApi& a, auto& o) { return a.SendOrder(u"cu0805", u"2", u"61500", 0, 0, o); },
       "1|cu0805|2|61500|1|1||8001|\xc3\xdc"
       "1|\r\n"},
      {"order sell close-today", kLive,
       [](CTradeApi& a, auto& o) { return a.SendOrder(u"SR805", u"1", u"3800.5", 5, 3, o); },
       "1|SR805|1|3800.5|2|4||8001|\xc3\xdc"
       "1|\r\n"},
      {"order sell close", kLive, [](CTradeApi& a, auto& o) { return a.SendOrder(u"a0809", u"3", u"4500", 1, 1, o); },
       "1|a0809|3|4500|2|2||8001|\xc3\xdc"
       "1|\r\n"},
      {"cancel", kLive,
       [](CTradeApi& a, auto& o) {
         // The live cancel line holds only the seventh argument, 25. It comes as the eighth field
         // after the request number, with seven empty fields before it and no trailing bar.
         return a.CancelOrder(u"1", u"2", u"3", u"4", u"5", u"6", u"25", u"8", u"9", u"10", o);
       },
       "2||||||||25\r\n"},
      {"max volume", kLive, [](CTradeApi& a, auto& o) { return a.QueryMaxVolume(u"cu0805", 1, 0, u"0", o); },
       "200|8001|cu0805|2|1|0\r\n"},
      {"code download", kLive, [](CTradeApi& a, auto& o) { return a.DownloadCodes(o); },
       "16|8001|\xc3\xdc"
       "1|\r\n"},
      {"funds", kLive, [](CTradeApi& a, auto& o) { return a.QueryFunds(o); }, "14|2|8001\r\n"},
      {"orders", kLive, [](CTradeApi& a, auto& o) { return a.QueryOrders(o); }, "11|8001|4|\r\n"},
      {"positions", kLive, [](CTradeApi& a, auto& o) { return a.QueryPositions(o); }, "13|8001|\r\n"},
      {"today's deals", kLive, [](CTradeApi& a, auto& o) { return a.QueryTodayDeals(o); }, "12|8001|0\r\n"},
      {"earlier deals", kLive, [](CTradeApi& a, auto& o) { return a.QueryHistoryDeals(u"20080501", u"20080510", o); },
       "120|8001|400|20080501|20080510|\r\n"},
      {"request 5", kLive, [](CTradeApi& a, auto& o) { return a.Request5(1, u"x", u"y", o); }, nullptr},
      {"logout", kLive, [](CTradeApi& a, auto& o) { return a.Logout(o); }, nullptr},
      {"reserved a", kLive, [](CTradeApi& a, auto& o) { return a.ReservedA(o); }, nullptr},
      {"reserved b", kLive, [](CTradeApi& a, auto& o) { return a.ReservedB(o); }, nullptr},
      {"request 17", kLive, [](CTradeApi& a, auto& o) { return a.Request17(u"x", o); }, nullptr},
      // Shared requests: no "|" before the line end, numbers in decimal.
      {"request 44", kLive, [](CTradeApi& a, auto& o) { return a.Request44(u"t1", 2, u"t3", u"t4", u"t5", u"t6", o); },
       "44|8001|\xc3\xdc"
       "1|t1|2|t3|t4|t5|t6\r\n"},
      {"request 46", kA, [](CTradeApi& a, auto& o) { return a.Request46(u"t1", -3, o); },
       "46|8001|\xc3\xdc"
       "1|t1|-3\r\n"},
      {"request 45", kB, [](CTradeApi& a, auto& o) { return a.Request45(o); },
       "45|8001|\xc3\xdc"
       "1\r\n"},
      {"request 43", kLive, [](CTradeApi& a, auto& o) { return a.Request43(o); },
       "43|8001|\xc3\xdc"
       "1\r\n"},
      {"request 47", kLive,
       [](CTradeApi& a, auto& o) { return a.Request47(u"a", u"b", u"c", 4, u"e", u"f", u"g", u"h", 9, 10, o); },
       "47|8001|\xc3\xdc"
       "1|a|4|b|c|e|f|g|h|9|1|10\r\n"},
      {"request 49", kLive, [](CTradeApi& a, auto& o) { return a.Request49(u"a", 2, u"c", o); },
       "49|8001|\xc3\xdc"
       "1|a|2|c\r\n"},
      {"request 28 (live)", kLive,
       [](CTradeApi& a, auto& o) { return a.Request28(u"a", u"b", u"c", u"d", u"e", u"f", o); }, nullptr},
      {"request 29 (A)", kA, [](CTradeApi& a, auto& o) { return a.Request29(u"a", u"b", u"c", o); }, nullptr},
      {"request 30 (A)", kA, [](CTradeApi& a, auto& o) { return a.Request30(o); }, nullptr},
      // Dialect A.
      {"A login", kA, [](CTradeApi& a, auto& o) { return a.Login(o); },
       "0|0|8001|\xc3\xdc"
       "1|\r\n"},
      {"A order", kA, [](CTradeApi& a, auto& o) { return a.SendOrder(u"cu0805", u"2", u"61500", 0, 0, o); },
       "1|cu0805|2|61500|1|1||8001|\xc3\xdc"
       "1|\r\n"},
      {"A cancel", kA,
       [](CTradeApi& a, auto& o) {
         // Dialect A sends the account and password, then only the seventh argument, 7, followed
         // by a trailing bar.
         return a.CancelOrder(u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", o);
       },
       "2|8001|\xc3\xdc"
       "1|7|\r\n"},
      {"A request 5 set", kA, [](CTradeApi& a, auto& o) { return a.Request5(7, u"x", u"y", o); }, "5|1|8001|x|y|\r\n"},
      {"A request 5 clear", kA, [](CTradeApi& a, auto& o) { return a.Request5(0, u"x", u"y", o); },
       "5|2|8001|x|y|\r\n"},
      {"A max volume", kA, [](CTradeApi& a, auto& o) { return a.QueryMaxVolume(u"cu0805", 0, 2, u"0", o); },
       "200|8001|\xc3\xdc"
       "1|cu0805|1|4|0|\r\n"},
      {"A code download", kA, [](CTradeApi& a, auto& o) { return a.DownloadCodes(o); },
       "16|8001|\xc3\xdc"
       "1|\r\n"},
      {"A funds", kA, [](CTradeApi& a, auto& o) { return a.QueryFunds(o); },
       "14|8001|\xc3\xdc"
       "1|\r\n"},
      {"A orders", kA, [](CTradeApi& a, auto& o) { return a.QueryOrders(o); },
       "11|8001|\xc3\xdc"
       "1|\r\n"},
      {"A positions", kA, [](CTradeApi& a, auto& o) { return a.QueryPositions(o); },
       "13|8001|\xc3\xdc"
       "1|\r\n"},
      {"A today's deals", kA, [](CTradeApi& a, auto& o) { return a.QueryTodayDeals(o); },
       "12|8001|\xc3\xdc"
       "1|0|\r\n"},
      {"A earlier deals", kA, [](CTradeApi& a, auto& o) { return a.QueryHistoryDeals(u"20080501", u"20080510", o); },
       "120|8001|\xc3\xdc"
       "1|0 | |20080501|20080510|\r\n"},
      {"A request 17", kA, [](CTradeApi& a, auto& o) { return a.Request17(u"x", o); }, nullptr},
      {"A logout", kA, [](CTradeApi& a, auto& o) { return a.Logout(o); }, nullptr},
      // Dialect B.
      {"B login", kB, [](CTradeApi& a, auto& o) { return a.Login(o); },
       "0|0|8001|\xc3\xdc"
       "1|\r\n"},
      {"B cancel", kB,
       [](CTradeApi& a, auto& o) {
         // Dialect B sends the sixth argument first, then 1, 2 and 3, an empty field, 4 and 5, and
         // finally 7 to 10. Each argument appears once, in this order.
         return a.CancelOrder(u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", o);
       },
       "2|8001|\xc3\xdc"
       "1|6|1|2|3||4|5|7|8|9|10|\r\n"},
      {"B request 5", kB, [](CTradeApi& a, auto& o) { return a.Request5(1, u"x", u"y", o); }, "5|1|8001|x|y|\r\n"},
      {"B request 17", kB, [](CTradeApi& a, auto& o) { return a.Request17(u"x", o); },
       "17|8001|\xc3\xdc"
       "1||x|\r\n"},
      {"B max volume", kB, [](CTradeApi& a, auto& o) { return a.QueryMaxVolume(u"cu0805", 0, 1, u"0", o); },
       "200|8001|\xc3\xdc"
       "1|cu0805|1|2|0|\r\n"},
      {"B funds", kB, [](CTradeApi& a, auto& o) { return a.QueryFunds(o); },
       "14|8001|\xc3\xdc"
       "1|\r\n"},
      {"B today's deals", kB, [](CTradeApi& a, auto& o) { return a.QueryTodayDeals(o); },
       "12|8001|\xc3\xdc"
       "1|\r\n"},
      {"B earlier deals", kB, [](CTradeApi& a, auto& o) { return a.QueryHistoryDeals(u"20080501", u"20080510", o); },
       "120|8001|\xc3\xdc"
       "1| | |20080501|20080510|\r\n"},
      {"B request 28 carries no password", kB,
       [](CTradeApi& a, auto& o) { return a.Request28(u"a", u"b", u"c", u"d", u"e", u"f", o); },
       "28|8001|a|b|c|d|e|f|\r\n"},
      {"B request 29", kB, [](CTradeApi& a, auto& o) { return a.Request29(u"a", u"b", u"c", o); },
       "29|8001|\xc3\xdc"
       "1|a|b|c|\r\n"},
      {"B request 30", kB, [](CTradeApi& a, auto& o) { return a.Request30(o); },
       "30|8001|\xc3\xdc"
       "1|\r\n"},
  };
  // The server keeps every request it received, so clearing it first makes got hold only this
  // case's lines.
  for (const auto& c : cases) {
    ASSERT_EQ(server.Command("clear"), "OK");
    auto api = Api(c.dialect);
    // Preset so an operation that sends nothing can be seen to leave out alone or replace it; the
    // next test checks which.
    platform::WString out = u"before";
    int result = c.call(*api, out);
    auto got = server.Requests();
    // With an expected line, exactly one request must arrive. With nullptr, none may arrive, and
    // the call must report 0 or less.
    if (c.line) {
      ASSERT_EQ(got.size(), 1u) << c.name;
      EXPECT_EQ(ToHex(got[0]), ToHex(c.line)) << c.name;
    } else {
      EXPECT_TRUE(got.empty()) << c.name;
      EXPECT_LE(result, 0) << c.name;
    }
  }
}

// Live Request5 gives 0, and live Logout and Request17 give -1; all three leave out untouched.
// Live Request28 and dialect A's Request30 give -1 and put a fixed message into out.
TEST_F(RequestLinesTest, OperationsThatSendNothingKeepTheirResults) {
  auto live = Api(kLive);
  platform::WString out = u"kept";
  EXPECT_EQ(live->Request5(1, u"", u"", out), 0);
  EXPECT_EQ(live->Logout(out), -1);
  EXPECT_EQ(live->Request17(u"", out), -1);
  EXPECT_EQ(out, u"kept");
  EXPECT_EQ(live->Request28(u"", u"", u"", u"", u"", u"", out), -1);
  EXPECT_EQ(out, u"接口暂时不支持!");
  out = u"kept";
  // The temporary interface lives until the end of this full expression, so it is destroyed only
  // after Request30 has returned.
  EXPECT_EQ(Api(kA)->Request30(out), -1);
  EXPECT_EQ(out, u"接口暂时不支持!");
}

// A reply the server sends byte for byte, the operation it answers, and what
// the client makes of it.
struct ReplyCase {
  const char* name;
  Dialect dialect;
  Call call;
  std::string reply;  // GBK bytes
  // The value the call must return: 1, 0 or -1 in the cases below.
  int result;
  // The text out must hold afterwards, decoded from reply and sometimes shortened.
  const char16_t* out;
};

// Each case makes the server answer with reply exactly, then checks the call's result and out. The
// result follows words found anywhere in the decoded reply. B's Request29 fails only on a failure
// word before the first ';' and passes when there is no ';'. On success, out loses everything up
// to its first bar except in code download; a failed call keeps the reply whole.
TEST_F(RequestLinesTest, RepliesAreJudgedByTheirWords) {
  auto login = [](CTradeApi& a, auto& o) { return a.Login(o); };
  auto cancel = [](CTradeApi& a, auto& o) {
    // Only the seventh argument fills the live cancel line, so the other arguments are left empty.
    return a.CancelOrder(u"", u"", u"", u"", u"", u"", u"25", u"", u"", u"", o);
  };
  auto maxVolume = [](CTradeApi& a, auto& o) { return a.QueryMaxVolume(u"cu0805", 0, 0, u"0", o); };
  auto funds = [](CTradeApi& a, auto& o) { return a.QueryFunds(o); };
  auto history = [](CTradeApi& a, auto& o) { return a.QueryHistoryDeals(u"20080501", u"20080510", o); };
  auto codes = [](CTradeApi& a, auto& o) { return a.DownloadCodes(o); };
  auto r5 = [](CTradeApi& a, auto& o) { return a.Request5(1, u"x", u"y", o); };
  auto r29 = [](CTradeApi& a, auto& o) { return a.Request29(u"a", u"b", u"c", o); };
  // In the zero-byte case the std::string is built with its length, 9, so the bytes after the zero
  // reach the server. The client stops at the zero and judges only the four bytes before it, which
  // gives 1.
  const std::vector<ReplyCase> cases = {
      {"success word inside a longer text", kLive, login, "ok \xb5\xc7\xc2\xbc\xb3\xc9\xb9\xa6 now", 1,
       u"ok 登录成功 now"},
      {"no success word", kLive, login, "\xb5\xc7\xc2\xbc\xca\xa7\xb0\xdc", 0, u"登录失败"},
      {"the reply ends at a zero byte", kLive, login, std::string("\xb3\xc9\xb9\xa6\0\xca\xa7\xb0\xdc", 9), 1, u"成功"},
      {"cancel wants its own word", kLive, cancel, "\xce\xaf\xcd\xd0\xb3\xc9\xb9\xa6", 0, u"委托成功"},
      {"cancel done", kLive, cancel, "\xb3\xb7\xb5\xa5\xb3\xc9\xb9\xa6", 1, u"撤单成功"},
      {"max volume", kLive, maxVolume, "12;x", 1, u"12;x"},
      {"max volume refused", kLive, maxVolume, "\xb2\xe9\xd1\xaf\xca\xa7\xb0\xdc", -1, u"查询失败"},
      {"funds lose their first field", kLive, funds, "14|a;b|1;2", 1, u"a;b|1;2"},
      {"funds without a field separator stay whole", kLive, funds, "a;b", 1, u"a;b"},
      {"funds refused", kLive, funds, "14|\xca\xa7\xb0\xdc", 0, u"14|失败"},
      {"history with the deal-price word", kLive, history, "120|\xb3\xc9\xbd\xbb\xbc\xdb;x", 1, u"成交价;x"},
      {"history without it, even with no failure", kLive, history, "120|none", 0, u"120|none"},
      {"A history needs the longer word", kA, history, "120|\xb3\xc9\xbd\xbb\xbc\xdb;x", 0, u"120|成交价;x"},
      {"A history with it", kA, history, "120|\xb3\xc9\xbd\xbb\xbc\xdb\xb8\xf1", 1, u"成交价格"},
      {"code download stays whole", kLive, codes, "16|cu0805;n;1;2|", 1, u"16|cu0805;n;1;2|"},
      {"A cancel is never judged", kA, cancel, "\xb3\xb7\xb5\xa5\xb3\xc9\xb9\xa6", -1, u"撤单成功"},
      {"A request 5", kA, r5, "\xb3\xb7\xb5\xa5\xb3\xc9\xb9\xa6", 1, u"撤单成功"},
      {"B request 5 is never judged", kB, r5, "\xb3\xb7\xb5\xa5\xb3\xc9\xb9\xa6", -1, u"撤单成功"},
      {"B request 29, failure before the first ';'", kB, r29, "29|\xca\xa7\xb0\xdc;x", 0, u"29|失败;x"},
      {"B request 29, failure after it", kB, r29, "29|x;\xca\xa7\xb0\xdc", 1, u"x;失败"},
      {"B request 29 without ';' passes", kB, r29, "29|\xca\xa7\xb0\xdc", 1, u"失败"},
  };
  for (const auto& c : cases) {
    // The reply travels as hex inside the text command, so its zero and high bytes survive the
    // trip to the server.
    ASSERT_EQ(server.Command("fault raw " + ToHex(c.reply)), "OK") << c.name;
    auto api = Api(c.dialect);
    platform::WString out = u"before";
    EXPECT_EQ(c.call(*api, out), c.result) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
}

}  // namespace
}  // namespace trading
