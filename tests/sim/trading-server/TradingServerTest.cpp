// The trading test server checked against reply bytes written out by hand, so
// that a fault of the client's own request and reply code cannot hide here.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TradingServerProcess.h"

namespace {

using testing_support::RawExchange;
using testing_support::TradingServerProcess;

// GBK words the client looks for.
const std::string kSuccess = "\xb3\xc9\xb9\xa6";            // 成功
const std::string kDealPrice = "\xb3\xc9\xbd\xbb\xbc\xdb";  // 成交价
const std::string kFailure = "\xca\xa7\xb0\xdc";            // 失败

bool Holds(const std::string& s, const std::string& word) {
  return s.find(word) != std::string::npos;
}

// Keeps empty fields: "a||" gives {"a", "", ""}, text without sep gives one element, and "" gives
// {""}.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// Each test gets a fresh server started with seed 7, and the member's destructor stops it, so no
// fault switch or order carries over between tests.
class TradingServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start({"--seed", "7"})); }
  // One connection per request; the server must close after its reply, and the bytes are returned
  // even when an expectation fails.
  std::string Ask(const std::string& line) {
    auto r = RawExchange(server.Port(), line);
    EXPECT_TRUE(r.connected);
    EXPECT_TRUE(r.closed) << "the server closes after its reply";
    return r.bytes;
  }
  TradingServerProcess server;
};

// Each case uses its own connection, and the expected bytes are compared whole, so an added line
// end or padding fails the case.
TEST_F(TradingServerTest, RepliesWithHandWrittenGbkBytes) {
  struct Case {
    const char* what;
    std::string request;
    std::string reply;
  } cases[] = {
      {"login", "0|2|8001|111111|\r\n",
       "\xb5\xc7\xc2\xbc\xb3\xc9\xb9\xa6\x2c\xbb\xb6\xd3\xad\xc4\xfa\x21"},  // 登录成功,欢迎您!
      {"login, other dialect", "0|0|8001|111111|\r\n",
       "\xb5\xc7\xc2\xbc\xb3\xc9\xb9\xa6\x2c\xbb\xb6\xd3\xad\xc4\xfa\x21"},
      {"login, wrong password", "0|2|8001|111112|\r\n",
       "\xb5\xc7\xc2\xbc\xca\xa7\xb0\xdc\x3a\xd5\xcb\xba\xc5\xbb\xf2\xc3\xdc\xc2\xeb\xb4\xed\xce\xf3"},
      {"order of an unknown contract", "1|zz0805|1|100|1|1||8001|111111|\r\n",
       "\xce\xaf\xcd\xd0\xca\xa7\xb0\xdc\x3a\xba\xcf\xd4\xbc\xb4\xfa\xc2\xeb\xb2\xbb\xb4\xe6\xd4\xda"},
      {"cancel of an unknown order", "2||||||||99\r\n",
       "\xb3\xb7\xb5\xa5\xca\xa7\xb0\xdc\x3a\xce\xaf\xcd\xd0\xb2\xbb\xb4\xe6\xd4\xda"},
      {"max volume of an unknown contract", "200|8001|zz0805|1|1|0\r\n",
       "\xb2\xe9\xd1\xaf\xca\xa7\xb0\xdc\x3a\xba\xcf\xd4\xbc\xb4\xfa\xc2\xeb\xb2\xbb\xb4\xe6\xd4\xda"},
      {"funds of an unknown account", "14|2|9999\r\n",
       "\x31\x34\x7c\xb2\xe9\xd1\xaf\xca\xa7\xb0\xdc\x3a\xd5\xcb\xba\xc5\xb2\xbb\xb4\xe6\xd4\xda"},
      {"history with dates out of order", "120|8001|400|20080510|20080501|\r\n",
       "\x31\x32\x30\x7c\xb2\xe9\xd1\xaf\xca\xa7\xb0\xdc\x3a\xc8\xd5\xc6\xda\xb4\xed\xce\xf3"},
      {"a line of the wrong shape", "11|8001\r\n",
       "\x31\x31\x7c\xc7\xeb\xc7\xf3\xb8\xf1\xca\xbd\xb4\xed\xce\xf3\x2c\xb4\xa6\xc0\xed\xca\xa7\xb0\xdc"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ask(c.request), c.reply) << c.what;
}

TEST_F(TradingServerTest, OrderCancelAndQueriesAgree) {
  // Pick a contract and a price inside its limits from the code list.
  std::string list = Ask("16|8001|111111|\r\n");
  // The list has the shape "16|row|row|...|": the trailing '|' leaves an empty last field, and
  // each row has five ';' fields, with the limit-up price in field 2 and the limit-down price in
  // field 3.
  auto lines = Split(list, '|');
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "16");
  EXPECT_EQ(lines.back(), "") << "the list ends with a '|'";
  auto first = Split(lines[1], ';');
  ASSERT_EQ(first.size(), 5u);
  const std::string code = first[0];
  EXPECT_LT(std::stod(first[3]), std::stod(first[2])) << "limit down below limit up";
  const std::string price = first[3];

  // An order at exactly the limit-down price is accepted; the order number in the expected reply
  // is fixed for a fresh server.
  EXPECT_EQ(Ask("1|" + code + "|2|" + price + "|1|1||8001|111111|\r\n"),
            "\xce\xaf\xcd\xd0\xb3\xc9\xb9\xa6\x2c\xce\xaf\xcd\xd0\xba\xc5\x3a\x33");  // 委托成功,委托号:3
  // stol takes the integer part of the limit-up field, so a limit of 615 becomes a price of 616,
  // one above the limit.
  EXPECT_EQ(Ask("1|" + code + "|2|" + std::to_string(std::stol(first[2]) + 1) + "|1|1||8001|111111|\r\n"),
            "\xce\xaf\xcd\xd0\xca\xa7\xb0\xdc\x3a\xbc\xdb\xb8\xf1\xb3\xac\xb3\xf6\xd5\xc7\xb5\xf8\xcd\xa3\xb0\xe5")
      << "a price above the limit is refused";

  // Row 1 is the header, and every data row must have as many columns as it has; empty rows, such
  // as the one after the trailing '|', are skipped.
  std::string orders = Ask("11|8001|4|\r\n");
  auto rows = Split(orders, '|');
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0], "11");
  size_t columns = Split(rows[1], ';').size();
  bool listed = false;
  for (size_t i = 2; i < rows.size(); ++i) {
    if (rows[i].empty()) continue;
    auto f = Split(rows[i], ';');
    EXPECT_EQ(f.size(), columns);
    if (f[1] == "3" && f[2] == code) listed = true;
  }
  EXPECT_TRUE(listed) << "the new order is listed with its number in the second column";

  // The order number is the ninth field, after eight '|'. The first cancel is only checked for the
  // cancel-success word; the same cancel sent again must be refused as already cancelled.
  EXPECT_TRUE(Holds(Ask("2||||||||3\r\n"), "\xb3\xb7\xb5\xa5\xb3\xc9\xb9\xa6"));  // 撤单成功
  EXPECT_EQ(Ask("2||||||||3\r\n"), "\xb3\xb7\xb5\xa5\xca\xa7\xb0\xdc\x3a\xce\xaf\xcd\xd0\xd2\xd1\xb3\xb7\xb5\xa5")
      << "a second cancel is refused";  // 撤单失败:委托已撤单
}

TEST_F(TradingServerTest, QueryTablesHaveTheColumnsTheDialogsRead) {
  auto positions = Split(Ask("13|8001|\r\n"), '|');
  ASSERT_GE(positions.size(), 3u);
  EXPECT_GE(Split(positions[1], ';').size(), 7u) << "contract, direction and quantity in columns 2, 3 and 6";

  // Exactly three parts: the code, a row of names and a row of values.
  auto funds = Split(Ask("14|2|8001\r\n"), '|');
  ASSERT_EQ(funds.size(), 3u);
  EXPECT_EQ(Split(funds[1], ';').size(), Split(funds[2], ';').size()) << "one value per name";

  std::string today = Ask("12|8001|0\r\n");
  EXPECT_FALSE(Holds(today, kFailure));
  EXPECT_EQ(today.rfind("12|", 0), 0u);

  // History: every listed deal lies in the range, and an empty range still
  // answers with its header (which holds the deal-price word).
  std::string all = Ask("120|8001|400|20080101|20081231|\r\n");
  std::string none = Ask("120|8001|400|20070101|20070102|\r\n");
  EXPECT_TRUE(Holds(all, kDealPrice));
  EXPECT_TRUE(Holds(none, kDealPrice));
  // Two parts, the code and the header, mean no deal rows in the empty range.
  EXPECT_EQ(Split(none, '|').size(), 2u);
  auto deals = Split(all, '|');
  EXPECT_GT(deals.size(), 2u);
  for (size_t i = 2; i < deals.size(); ++i) {
    std::string date = Split(deals[i], ';')[0];
    EXPECT_TRUE(date >= "20080101" && date <= "20081231") << date;
  }

  // The maximum volume starts with the number the order dialog shows.
  std::string code = Split(Split(Ask("16|8001|111111|\r\n"), '|')[1], ';')[0];
  std::string volume = Ask("200|8001|" + code + "|1|1|0\r\n");
  ASSERT_FALSE(volume.empty());
  EXPECT_TRUE(volume[0] >= '0' && volume[0] <= '9') << volume;
  EXPECT_FALSE(Holds(volume, kFailure));
}

// "fault refuse" stays set for the rest of this test, since nothing resets it, and every request
// code listed must then get a failure word and neither the success word nor the deal-price word.
TEST_F(TradingServerTest, RefusalsNeverHoldASuccessWord) {
  ASSERT_EQ(server.Command("fault refuse"), "OK");
  for (const char* line : {"0|2|8001|111111|\r\n", "1|cu0805|1|1|1|1||8001|111111|\r\n", "2||||||||2\r\n",
                           "200|8001|cu0805|1|1|0\r\n", "16|8001|111111|\r\n", "14|2|8001\r\n", "11|8001|4|\r\n",
                           "13|8001|\r\n", "12|8001|0\r\n", "120|8001|400|20080101|20081231|\r\n"}) {
    std::string reply = Ask(line);
    EXPECT_TRUE(Holds(reply, kFailure)) << line;
    EXPECT_FALSE(Holds(reply, kSuccess)) << line;
    EXPECT_FALSE(Holds(reply, kDealPrice)) << line;
  }
}

// Three servers run at once, each on its own free port. Their "book" is the funds reply followed
// by the orders reply: the two seed-11 servers must match byte for byte, and the seed-12 server
// must differ.
TEST(TradingServerSeed, SameSeedSameBookOtherSeedOtherOnTheSameContracts) {
  TradingServerProcess a, b, c;
  ASSERT_TRUE(a.Start({"--seed", "11"}));
  ASSERT_TRUE(b.Start({"--seed", "11"}));
  ASSERT_TRUE(c.Start({"--seed", "12"}));
  auto book = [](TradingServerProcess& s) {
    return RawExchange(s.Port(), "14|2|8001\r\n").bytes + RawExchange(s.Port(), "11|8001|4|\r\n").bytes;
  };
  EXPECT_EQ(book(a), book(b));
  EXPECT_NE(book(a), book(c));
  // The contracts and their limits are the shared catalogue's, whatever the seed.
  auto list = [](TradingServerProcess& s) { return RawExchange(s.Port(), "16|8001|111111|\r\n").bytes; };
  // The code list must not depend on the seed.
  EXPECT_EQ(list(a), list(c));
}

// The first line carries non-ASCII bytes in its password field, and the second has no line end.
// halfClose lets the server see the end of input, so the unterminated line is still recorded.
// Requests gives back the lines in the order they arrived.
TEST_F(TradingServerTest, RecordsEveryRequestByteForByte) {
  const std::string lines[] = {"0|2|8001|\xc3\xdc\xc2\xeb|\r\n", "garbage without a line end"};
  // The client ends its side after the line, so the server has recorded it
  // by the time it closes.
  for (const auto& l : lines) EXPECT_TRUE(RawExchange(server.Port(), l, 5000, true).closed);
  auto got = server.Requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], lines[0]);
  EXPECT_EQ(got[1], lines[1]);
  ASSERT_EQ(server.Command("clear"), "OK");
  EXPECT_TRUE(server.Requests().empty());
}

// Each case starts with "reset" so only its own switch applies, and reads with a 1000 ms bound.
// The oversize cases pad with 'x' to 1500 bytes in all, and zero replaces byte 4 with a NUL. With
// stall, only the first four bytes arrive and the bound ends before the server closes, so closed
// is false.
TEST_F(TradingServerTest, FaultSwitchesShapeTheReply) {
  const std::string login = "0|2|8001|111111|\r\n";
  const std::string ok = "\xb5\xc7\xc2\xbc\xb3\xc9\xb9\xa6\x2c\xbb\xb6\xd3\xad\xc4\xfa\x21";
  struct Case {
    const char* command;
    std::string expected;
    bool closes;
  } cases[] = {
      {"fault chunks 3 5", ok, true},
      {"fault oversize 1500 front", std::string(1500 - ok.size(), 'x') + ok, true},
      {"fault oversize 1500 back", ok + std::string(1500 - ok.size(), 'x'), true},
      {"fault zero 4", ok.substr(0, 4) + std::string(1, '\0') + ok.substr(5), true},
      {"fault raw 41007c42", std::string("A\0|B", 4), true},
      {"fault close", "", true},
      {"fault stall 4 3000", ok.substr(0, 4), false},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(server.Command("reset"), "OK");
    ASSERT_EQ(server.Command(c.command), "OK") << c.command;
    auto r = RawExchange(server.Port(), login, 1000);
    EXPECT_EQ(r.bytes, c.expected) << c.command;
    EXPECT_EQ(r.closed, c.closes) << c.command;
  }
  // An unknown fault answers ERR and repeats the whole command.
  EXPECT_EQ(server.Command("fault nonsense"), "ERR unknown fault: fault nonsense");
}

// The baseline replies are taken before any switch is set, so each case can check that login still
// answers exactly as it did.
TEST_F(TradingServerTest, CodeFaultsTouchOnlyTheirCode) {
  const std::string login = "0|2|8001|111111|\r\n";
  const std::string download = "16|8001|111111|\r\n";
  const std::string loginOk = Ask(login);
  const std::string codes = Ask(download);
  ASSERT_EQ(codes.rfind("16|", 0), 0u);
  // 16|下载失败:系统维护中
  const std::string refused = "16|\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc:\xcf\xb5\xcd\xb3\xce\xac\xbb\xa4\xd6\xd0";
  struct Case {
    const char* command;
    std::string downloadReply;
    bool reset;
  } cases[] = {
      {"fault code 16 refuse", refused, false},
      {"fault code 16 close", "", false},
      {"fault code 16 raw 31367c617c", "16|a|", false},
      {"fault code 16 raw 31367c61 reset", "16|a", true},
  };
  // Only the case with the "reset" word ends in a connection reset; the other cases close in
  // order, the refuse case with a reply and the close case with none.
  for (const auto& c : cases) {
    ASSERT_EQ(server.Command("reset"), "OK");
    ASSERT_EQ(server.Command(c.command), "OK") << c.command;
    const auto reply = RawExchange(server.Port(), download);
    EXPECT_EQ(reply.bytes, c.downloadReply) << c.command;
    EXPECT_TRUE(reply.closed) << c.command;
    EXPECT_EQ(reply.reset, c.reset) << c.command;
    EXPECT_EQ(Ask(login), loginOk) << c.command << ": other codes answer as before";
  }
  // A code's switch is tried before the switch for every request.
  ASSERT_EQ(server.Command("reset"), "OK");
  ASSERT_EQ(server.Command("fault refuse"), "OK");
  ASSERT_EQ(server.Command("fault code 16 raw 31367c"), "OK");
  EXPECT_EQ(Ask(download), "16|");
  EXPECT_TRUE(Holds(Ask(login), kFailure));
  ASSERT_EQ(server.Command("reset"), "OK");
  EXPECT_EQ(Ask(download), codes);
  // A one-digit hex and a trailing word other than "reset" both get the usage line; an unknown
  // action after the code gets the unknown-fault answer.
  EXPECT_EQ(server.Command("fault code 16 raw 3"), "ERR fault code CODE raw HEX [reset]");
  EXPECT_EQ(server.Command("fault code 16 raw 31 slowly"), "ERR fault code CODE raw HEX [reset]");
  EXPECT_EQ(server.Command("fault code 16 slow"), "ERR unknown fault: fault code 16 slow");
}

// A 200000-byte line with no line end is read for at most 2 s, and an empty request is given 10
// ms. ping and a login afterwards show that both the control loop and the quote port still answer.
TEST_F(TradingServerTest, SurvivesBadClientsAndStopsCleanly) {
  // A client that sends an endless line, and one that connects and leaves.
  RawExchange(server.Port(), std::string(200000, 'a'), 2000);
  RawExchange(server.Port(), "", 10);
  EXPECT_EQ(server.Command("ping"), "OK");
  EXPECT_FALSE(Ask("0|2|8001|111111|\r\n").empty());

  // After unlisten the control input still answers, but new connections are refused.
  ASSERT_EQ(server.Command("unlisten"), "OK");
  ASSERT_EQ(server.Command("ping"), "OK");
  EXPECT_FALSE(RawExchange(server.Port(), "0|2|8001|111111|\r\n", 1000).connected);

  // After SIGTERM the server must exit normally with status 0, not be killed.
  int status = server.Stop();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

namespace {

// A controller that goes away (its end of the server's standard input
// closed) leaves the server serving, idle rather than spinning on the
// closed input.
TEST(TradingServerAlone, KeepsServingIdleAfterItsControllerCloses) {
  // Child is used directly instead of TradingServerProcess so that standard input can be closed
  // while the server keeps running.
  testsupport::Child child;
  ASSERT_TRUE(child.Start(std::string(VQ_BINARY_DIR) + "/bin/vq-trading-server", {"--port", "0"}));
  std::string line;
  ASSERT_TRUE(child.ReadLine(line, testsupport::kStartTimeoutMs));
  ASSERT_EQ(line.rfind("LISTENING ", 0), 0u) << line;
  const auto port = static_cast<uint16_t>(std::stoi(line.substr(10)));
  // The CPU time before and after a one-second window must grow by less than 0.2 s, and a login
  // must still get a reply afterwards.
  child.CloseStdin();
  double cpu0 = 0, cpu1 = 0;
  long rss = 0;
  ASSERT_TRUE(testsupport::ProcessUsage(child.Pid(), cpu0, rss));
  // A window of wall-clock time to measure over: nothing to wait for.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(testsupport::ProcessUsage(child.Pid(), cpu1, rss));
  EXPECT_LT(cpu1 - cpu0, 0.2) << "processor seconds in one second without a controller";
  const auto reply = testing_support::RawExchange(port, "0|2|8001|111111|\r\n");
  EXPECT_TRUE(reply.connected);
  EXPECT_FALSE(reply.bytes.empty());
  kill(child.Pid(), SIGTERM);
  EXPECT_EQ(child.WaitExit(testsupport::kAnswerTimeoutMs), 0);
}

}  // namespace
