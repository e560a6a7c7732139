// One exchange per request: what the caller gets for every way a reply can
// arrive, be cut, be late or never come.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

#include "TradingServerProcess.h"
#include "trading/TradeApiB.h"

namespace trading {
namespace {

using testing_support::TradingServerProcess;

// Long enough for a busy machine to deliver every reply the server does
// send; the server's stalls last far longer, so only this time-out ends them.
constexpr int kReplyTimeoutMs = 5000;

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    for (CTradeApi* api : {static_cast<CTradeApi*>(&live), static_cast<CTradeApi*>(&dialectA)}) {
      api->SetServer(u"127.0.0.1", server.Port());
      api->SetAccount(u"8001", u"111111");
      api->SetTimeouts(2000, kReplyTimeoutMs);
    }
  }
  void Fault(const std::string& command) {
    ASSERT_EQ(server.Command("reset"), "OK");
    if (!command.empty()) {
      ASSERT_EQ(server.Command(command), "OK") << command;
    }
  }
  TradingServerProcess server;
  CTradeApiC live;
  CTradeApiA dialectA;
};

const char16_t kLoginOk[] = u"登录成功,欢迎您!";  // 16 bytes in GBK

TEST_F(TransportTest, ReplyArrivesWholeOrInPieces) {
  for (const char* fault : {"", "fault chunks 1 0", "fault chunks 5 20"}) {
    Fault(fault);
    platform::WString out;
    EXPECT_EQ(live.Login(out), 1) << fault;
    EXPECT_EQ(out, kLoginOk) << fault;
  }
  // A refusal is handed back whole.
  live.SetAccount(u"8001", u"wrong");
  Fault("");
  platform::WString out;
  EXPECT_EQ(live.Login(out), 0);
  EXPECT_EQ(out, u"登录失败:账号或密码错误");
}

TEST_F(TransportTest, ReplyLongerThanTheBufferIsCutAtItsCapacity) {
  struct Case {
    const char* fault;
    std::function<int(platform::WString&)> call;
    int result;
    size_t length;  // of the out text
  } cases[] = {
      // The success word lies beyond the first 1,024 bytes: not seen.
      {"fault oversize 1500 front", [&](auto& o) { return live.Login(o); }, 0, 1024},
      // Within them: seen, and the padding after it is cut at 1,024 bytes
      // (the reply's 16 bytes hold 7 double-byte characters).
      {"fault oversize 1500 back", [&](auto& o) { return live.Login(o); }, 1, 1024 - 7},
      {"fault oversize 30000 front", [&](auto& o) { return live.DownloadCodes(o); }, 1, 10240},
      {"fault oversize 30000 front", [&](auto& o) { return dialectA.DownloadCodes(o); }, 1, 20480},
  };
  for (const auto& c : cases) {
    Fault(c.fault);
    platform::WString out;
    EXPECT_EQ(c.call(out), c.result) << c.fault;
    EXPECT_EQ(out.size(), c.length) << c.fault;
  }
}

TEST_F(TransportTest, NoReplyLeavesTheOutTextAsItWas) {
  for (const char* fault : {"fault close", "fault stall 0 120000", "fault raw 00"}) {
    Fault(fault);
    platform::WString out = u"caller's text";
    auto start = std::chrono::steady_clock::now();
    int result = live.Login(out);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result, std::string(fault) == "fault raw 00" ? 0 : -1) << fault;
    if (result == -1) {
      EXPECT_EQ(out, u"caller's text") << fault;
    }
    EXPECT_LT(elapsed, std::chrono::milliseconds(kReplyTimeoutMs + 15000)) << fault;
  }
}

TEST_F(TransportTest, PartOfAReplyBeforeTheTimeOutIsJudgedLikeAWholeOne) {
  Fault("fault stall 8 120000");  // "登录成功" arrives, then nothing
  platform::WString out;
  EXPECT_EQ(live.Login(out), 1);
  EXPECT_EQ(out, u"登录成功");
  Fault("fault stall 4 120000");  // only "登录"
  EXPECT_EQ(live.Login(out), 0);
  EXPECT_EQ(out, u"登录");
}

TEST_F(TransportTest, ConnectFailuresAreReportedAndSendNothing) {
  platform::WString out;
  // A host name is no dotted address: refused here, nothing goes out.
  live.SetServer(u"trade.example", server.Port());
  EXPECT_EQ(live.Login(out), -1);
  EXPECT_EQ(out, u"连接失败:10049.");
  EXPECT_TRUE(server.Requests().empty());
  // A port outside 0 to 65535 is refused too, never wrapped onto another
  // port (here the server's own).
  for (int port : {65536 + server.Port(), -1}) {
    live.SetServer(u"127.0.0.1", port);
    EXPECT_EQ(live.Login(out), -1) << port;
    EXPECT_EQ(out, u"连接失败:10049.") << port;
  }
  EXPECT_TRUE(server.Requests().empty());

  // Nothing listening on the port.
  live.SetServer(u"127.0.0.1", server.Port());
  ASSERT_EQ(server.Command("unlisten"), "OK");
  EXPECT_EQ(live.QueryFunds(out), -1);
  EXPECT_EQ(out, u"连接失败:10061.");
}

TEST_F(TransportTest, ConnectIsBoundedByItsOwnTimeOut) {
  // A listener with a backlog of one that never accepts: once one connection
  // waits in its queue, further connects get no answer at all.
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  live.SetServer(u"127.0.0.1", ntohs(addr.sin_port));
  live.SetTimeouts(300, kReplyTimeoutMs);
  platform::WString out;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(live.Login(out), -1);
  // Its own connect time-out ended it, not the default one (nor the system's).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(CTradeApi::kDefaultConnectTimeoutMs));
  EXPECT_EQ(out, u"连接失败:10060.");
  close(filler);
  close(listener);
}

TEST_F(TransportTest, TypedTextCannotForgeFields) {
  struct Case {
    const char* name;
    std::function<int(platform::WString&)> call;
  } cases[] = {
      {"bar in the password",
       [&](auto& o) {
         live.SetAccount(u"8001", u"1|2");
         return live.Login(o);
       }},
      {"line feed in the account",
       [&](auto& o) {
         live.SetAccount(u"8001\n14", u"111111");
         return live.QueryFunds(o);
       }},
      {"carriage return in a price",
       [&](auto& o) {
         live.SetAccount(u"8001", u"111111");
         return live.SendOrder(u"cu0805", u"1", u"61500\r", 0, 0, o);
       }},
      {"bar in a date", [&](auto& o) { return live.QueryHistoryDeals(u"20080501|x", u"20080510", o); }},
      {"bar in an order number",
       [&](auto& o) { return live.CancelOrder(u"", u"", u"", u"", u"", u"", u"2|3", u"", u"", u"", o); }},
  };
  for (const auto& c : cases) {
    platform::WString out = u"before";
    EXPECT_EQ(c.call(out), -1) << c.name;
    EXPECT_EQ(out, u"输入内容含有非法字符(|或换行),请求未发送.") << c.name;
  }
  EXPECT_TRUE(server.Requests().empty()) << "nothing was sent";
}

TEST_F(TransportTest, LongLineGoesOutWhole) {
  // Far more than one send call is sure to take.
  const std::u16string account(60000, u'7');
  live.SetAccount(account, u"111111");
  platform::WString out;
  live.Login(out);
  auto got = server.Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "0|2|" + std::string(60000, '7') + "|111111|\r\n");
}

}  // namespace
}  // namespace trading
