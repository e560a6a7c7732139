// The sign-in exchange and the code-list refresh against a scripted peer on
// loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "platform/net/TcpListener.h"
#include "session/CodeTable.h"
#include "session/SignInExchange.h"
#include "tests/session/signin/ScriptedQuotePeer.h"

namespace {

namespace fs = std::filesystem;
using namespace session;
using testpeer::CodeListBody;
using testpeer::Frame;
using testpeer::LoginReplyBody;

constexpr int kShortTimeoutMs = 400;

class SignInExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vq-signin-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    tablePath_ = platform::Utf8ToWide((dir_ / "CodeTableV2.dat").string());
  }
  void TearDown() override { fs::remove_all(dir_); }

  SignInOutcome Run(uint16_t port, int timeoutMs = 5000, int totalTimeoutMs = kSignInTotalTimeoutMs) {
    SignInParams p;
    p.serverAddress = "127.0.0.1";
    p.port = port;
    LoginRequest r;
    r.userName = u"demo";
    r.password = u"demo";
    r.sessionId = kSignInSessionId;
    p.loginFrame = BuildFrame(BuildLoginRequest(r));
    p.table = &table_;
    p.codeTablePath = tablePath_;
    p.timeoutMs = timeoutMs;
    p.totalTimeoutMs = totalTimeoutMs;
    statuses_.clear();
    return RunSignIn(p, [this](const platform::WString& s) { statuses_.push_back(s); });
  }

  fs::path dir_;
  platform::WString tablePath_;
  CCodeTable table_;
  std::vector<platform::WString> statuses_;
};

// Answers a sign-in with `login` and every code list with the list that
// `codeList` makes for its market (empty: a reply of another kind).
testpeer::ScriptedQuotePeer::Responder Script(std::string login,
                                              std::function<std::string(uint16_t market)> codeList = nullptr) {
  return [login, codeList](const std::string& body, int, bool&) -> std::string {
    uint16_t kind = platform::GetU16(body.data());
    if (kind == 205) return login;
    if (kind == 141 && body.size() >= 47) {
      uint16_t market = platform::GetU16(body.data() + 45);
      std::string list = codeList ? codeList(market) : std::string();
      return list.empty() ? Frame(std::string("\x84\x00\x00", 3) + std::string(10, '\0')) : list;
    }
    return {};
  };
}

TEST_F(SignInExchangeTest, ResultCodesGiveTheirStatusAndOnlyZeroSucceeds) {
  struct Case {
    uint8_t result;
    const char16_t* text;
  } cases[] = {{0, u"验证成功!"},
               {1, u"用户已经存在!"},
               {2, u"用户不存在!"},
               {3, u"口令错误！"},
               {4, u"授权不足!"},
               {5, u"用户被锁定,当前禁止登陆!"},
               {6, u"系统正在维护,请稍后再试!"},
               {7, u"未知错误!"},
               {8, u"没有权限或者错误的登陆来源!"},
               {9, u"有效期已过!"},
               {10, u"费用不足!"},
               {11, u"未知错误!"},
               {200, u"未知错误!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.result));
    testpeer::ScriptedQuotePeer peer;
    ASSERT_TRUE(peer.Start(Script(Frame(LoginReplyBody(c.result, 0, {})))));
    SignInOutcome out = Run(peer.Port());
    EXPECT_EQ(out.success, c.result == 0);
    ASSERT_EQ(statuses_.size(), 3u);
    EXPECT_EQ(statuses_[0], kStatusConnected);
    EXPECT_EQ(statuses_[1], kStatusSent);
    EXPECT_EQ(statuses_[2], c.text);
  }
}

TEST_F(SignInExchangeTest, LoginFrameCarriesSessionIdAndCutFields) {
  testpeer::ScriptedQuotePeer peer;
  ASSERT_TRUE(peer.Start(Script(Frame(LoginReplyBody(3, 0, {})))));
  SignInParams p;
  p.serverAddress = "127.0.0.1";
  p.port = peer.Port();
  LoginRequest r;
  r.userName = u"一二三四五六七八九十甲乙a";  // 25 GBK bytes
  r.password = u"0123456789abcdefXYZ";
  r.sessionId = kSignInSessionId;
  p.loginFrame = BuildFrame(BuildLoginRequest(r));
  RunSignIn(p, [](const platform::WString&) {});
  ASSERT_TRUE(peer.WaitReceived(1, 2000));
  std::string body = peer.Received()[0];
  ASSERT_EQ(body.size(), 77u);
  EXPECT_EQ(platform::GetI32(body.data() + 63), 1234);
  EXPECT_EQ(body.substr(24, 21), platform::WideToGbkBytes(u"一二三四五六七八九十") + '\0');
  EXPECT_EQ(body.substr(45, 18), std::string("0123456789abcdef") + std::string(2, '\0'));
}

// Login replies whose body does not match what it claims.
TEST_F(SignInExchangeTest, LoginReplyIsReadOnlyAsFarAsItsBodyGoes) {
  struct Case {
    const char* what;
    std::string reply;
    bool success;
    std::vector<uint16_t> ids;
    const char16_t* lastStatus;
  } cases[] = {
      // Count 3 but only 84 bytes: one id; the code lists that follow are
      // still read in step (market 0 gets its list).
      {"count beyond body", Frame(LoginReplyBody(0, 3, {5}, 1)), true, {5}, u"验证成功!"},
      {"trailing bytes", Frame(LoginReplyBody(0, 2, {0, 1}, 9)), true, {0, 1}, u"验证成功!"},
      {"body shorter than 81", Frame(LoginReplyBody(0, 0, {}).substr(0, 60)), false, {}, kStatusReceiveFailed},
      {"body of 3 bytes", Frame(std::string("\xCD\x00\x00", 3)), false, {}, kStatusSent},
      {"another kind", Frame(LoginReplyBody(0, 0, {}, 0, 107)), false, {}, kStatusSent},
      {"zero markets", Frame(LoginReplyBody(0, 0, {})), true, {}, u"验证成功!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "CodeTableV2.dat");
    table_ = CCodeTable();
    testpeer::ScriptedQuotePeer peer;
    ASSERT_TRUE(peer.Start(Script(c.reply, [](uint16_t m) { return Frame(CodeListBody(m, 1, 77, 42)); })));
    SignInOutcome out = Run(peer.Port(), kShortTimeoutMs);
    EXPECT_EQ(out.success, c.success);
    EXPECT_EQ(out.marketIds, c.ids);
    ASSERT_FALSE(statuses_.empty());
    EXPECT_EQ(statuses_.back(), c.lastStatus);
    // The table is loaded and refreshed only when the reply names markets.
    EXPECT_EQ(fs::exists(dir_ / "CodeTableV2.dat"), !c.ids.empty());
    if (!c.ids.empty()) {
      CodeRecord rec;
      EXPECT_EQ(table_.FindCode(0, "Q00", rec), 1);
      EXPECT_EQ(table_.FindCode(3, "Q30", rec), 1);
    }
  }
}

TEST_F(SignInExchangeTest, ConnectFailuresAreReportedAndNothingIsSent) {
  platform::net::TcpListener closed;
  ASSERT_TRUE(closed.Listen(platform::net::LoopbackAddress(), 0));
  uint16_t port = closed.Port();
  closed.Close();
  struct Case {
    std::string address;
    int port;
  } cases[] = {{"127.0.0.1", port}, {"localhost", port}, {"127.0.0.1", 0}, {"127.0.0.1", 70000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + ":" + std::to_string(c.port));
    SignInParams p;
    p.serverAddress = c.address;
    p.port = c.port;
    p.loginFrame = "x";
    std::vector<platform::WString> seen;
    SignInOutcome out = RunSignIn(p, [&](const platform::WString& s) { seen.push_back(s); });
    EXPECT_FALSE(out.success);
    EXPECT_EQ(seen, std::vector<platform::WString>{kStatusConnectFailed});
  }
}

// A server whose queue of pending connections is full never completes the
// handshake: the connect gives up after the time-out like every read.
TEST_F(SignInExchangeTest, ConnectToAServerThatNeverAcceptsIsBoundedByTheTimeOut) {
  platform::net::TcpListener busy;
  ASSERT_TRUE(busy.Listen(platform::net::LoopbackAddress(), 0, 0));
  std::vector<platform::net::TcpSocket> fillers(4);
  for (auto& f : fillers) f.Connect(platform::net::LoopbackAddress(), busy.Port(), 200);
  auto start = std::chrono::steady_clock::now();
  SignInOutcome out = Run(busy.Port(), kShortTimeoutMs);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(out.success);
  EXPECT_EQ(statuses_, std::vector<platform::WString>{kStatusConnectFailed});
  EXPECT_GE(took, std::chrono::milliseconds(kShortTimeoutMs - 50));  // it waited, it was not refused
  EXPECT_LT(took, std::chrono::seconds(3));
}

TEST_F(SignInExchangeTest, SilentServerAndClosedConnectionFailTheReceiveInTime) {
  struct Case {
    const char* what;
    bool closeAtOnce;
  } cases[] = {{"never answers", false}, {"closes", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testpeer::ScriptedQuotePeer peer;
    ASSERT_TRUE(peer.Start([&](const std::string&, int, bool& close) {
      close = c.closeAtOnce;
      return std::string();
    }));
    auto start = std::chrono::steady_clock::now();
    SignInOutcome out = Run(peer.Port(), kShortTimeoutMs);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(out.success);
    EXPECT_EQ(statuses_.back(), kStatusReceiveFailed);
    EXPECT_LT(took, std::chrono::seconds(3));
  }
}

// One market's code list, with the records the table holds afterwards.
TEST_F(SignInExchangeTest, CodeListKeepsExactlyTheRecordsReceived) {
  struct Case {
    const char* what;
    std::string reply;
    int changed;
    size_t records;       // of market 2 afterwards
    int tailBytesOfLast;  // bytes of the last record that arrived (42: whole)
  } cases[] = {
      {"3 records in 126 bytes", Frame(CodeListBody(2, 3, 99, 126)), 1, 3, 42},
      {"3 records in 130 bytes", Frame(CodeListBody(2, 3, 99, 130)), 1, 4, 4},
      // Announced records that never came are not made up as blank ones.
      {"3 records in 84 bytes", Frame(CodeListBody(2, 3, 99, 84)), 1, 2, 42},
      {"20000 records in 42 bytes", Frame(CodeListBody(2, 20000, 99, 42)), 1, 1, 42},
      {"20000 records in 46 bytes", Frame(CodeListBody(2, 20000, 99, 46)), 1, 2, 4},
      {"no records", Frame(CodeListBody(2, 0, 99, 42)), 0, 1, 42},
      {"only the block", Frame(CodeListBody(2, 3, 99, 0)), 0, 1, 42},
      {"another kind", Frame(std::string("\x84\x00\x00", 3) + std::string(100, '\0')), 0, 1, 42},
      {"record count beyond bound", Frame(CodeListBody(2, 0xFFFFFFFFu, 99, 84)), 0, 1, 42},
      {"body beyond bound", Frame(CodeListBody(2, 3, 99, kMaxCodeListRecordBytes + 42)), 0, 1, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table starts with one instrument of market 2 and one of market 0.
    CCodeTable table;
    CodeRecord old, real0;
    old.SetMarket(2);
    old.SetQuoteCode("OLD");
    real0.SetQuoteCode("REAL0");
    table.ReplaceMarketCodes(2, &old, &old + 1);
    table.ReplaceMarketCodes(0, &real0, &real0 + 1);
    testpeer::ScriptedQuotePeer peer;
    int requests = 0;
    ASSERT_TRUE(peer.Start([&](const std::string&, int, bool&) {
      // The first request gets the case's reply, the second a good one.
      return ++requests == 1 ? c.reply : Frame(CodeListBody(3, 1, 5, 42));
    }));
    platform::net::TcpSocket s;
    ASSERT_TRUE(s.Connect(platform::net::LoopbackAddress(), peer.Port(), 2000));
    bool broken = true;
    EXPECT_EQ(RequestCodeList(s, 2, table, ExchangeTimer(5000), &broken), c.changed);
    EXPECT_FALSE(broken);
    // The connection stays in step: the next market's list is read whole.
    EXPECT_EQ(RequestCodeList(s, 3, table, ExchangeTimer(5000), &broken), 1);
    CodeRecord rec;
    EXPECT_EQ(table.FindCode(3, "Q30", rec), 1);
    // Market 0 keeps its one real instrument and gains nothing.
    auto r0 = table.GetMarketRange(0);
    ASSERT_EQ(r0.second - r0.first, 1);
    EXPECT_EQ(*r0.first, real0);

    auto r2 = table.GetMarketRange(2);
    if (c.changed == 0) {
      ASSERT_EQ(r2.second - r2.first, 1);
      EXPECT_EQ(r2.first->QuoteCode(), "OLD");
      continue;
    }
    EXPECT_EQ(static_cast<size_t>(r2.second - r2.first), c.records);
    EXPECT_EQ(table.Codes().size(), c.records + 2);  // with market 0's and market 3's
    EXPECT_EQ(table.FindCode(2, "OLD", rec), 0);
    EXPECT_EQ(table.FindCode(2, "Q20", rec), 1);
    if (c.tailBytesOfLast == 4) {
      // The last record holds the 4 bytes that arrived (the market number
      // and two zero bytes) and zeros after them.
      CodeRecord partial;
      partial.SetMarket(2);
      EXPECT_EQ(std::count(r2.first, r2.second, partial), 1);
    }
  }
}

TEST_F(SignInExchangeTest, RefreshSavesOnlyWhenAMarketChangedAndSurvivesABrokenConnection) {
  struct Case {
    const char* what;
    int closeAtMarket;    // the request for this market ends the connection; -1: none
    bool listForMarket1;  // market 1 answers with records, the rest without
    bool saved;
  } cases[] = {
      {"nothing changed", -1, false, false},
      {"one market changed", -1, true, true},
      {"connection ends after market 1", 2, true, true},
      {"connection ends at once", 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "CodeTableV2.dat");
    testpeer::ScriptedQuotePeer peer;
    ASSERT_TRUE(peer.Start([&](const std::string& body, int, bool& close) {
      uint16_t market = platform::GetU16(body.data() + 45);
      if (static_cast<int>(market) == c.closeAtMarket) {
        close = true;
        return std::string();
      }
      bool withList = market == 1 && c.listForMarket1;
      return Frame(CodeListBody(market, withList ? 2 : 0, 11, withList ? 84 : 0));
    }));
    CCodeTable table;
    table.Load(tablePath_);
    std::string before;
    ASSERT_TRUE(platform::ReadWholeFile(tablePath_, before));
    platform::net::TcpSocket s;
    ASSERT_TRUE(s.Connect(platform::net::LoopbackAddress(), peer.Port(), 2000));
    RefreshCodeLists(s, table, ExchangeTimer(kShortTimeoutMs));
    std::string after;
    ASSERT_TRUE(platform::ReadWholeFile(tablePath_, after));
    EXPECT_EQ(after != before, c.saved);
    CCodeTable reread;
    reread.Load(tablePath_);
    CodeRecord rec;
    EXPECT_EQ(reread.FindCode(1, "Q11", rec), c.saved ? 1 : 0);
  }
}

// A server that answers every read just before the reply time-out cannot
// stretch the exchange past its deadline: what came by then is kept, the
// rest fails like a timed-out read, and the connection is closed.
TEST_F(SignInExchangeTest, SlowServerCannotStretchTheExchangePastItsDeadline) {
  constexpr int kReplyMs = 2000, kPauseMs = 300;  // every part arrives well within a read's time-out
  struct Case {
    const char* what;
    int totalMs;
    bool success;
    const char16_t* lastStatus;
  } cases[] = {
      // The deadline falls inside the sign-in reply.
      {"during the sign-in", 600, false, kStatusReceiveFailed},
      // Signed in after three parts (0.9 s); markets 2 and 3 would come
      // after 3.6 s and 4.5 s.
      {"during the code lists", 3000, true, u"验证成功!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "CodeTableV2.dat");
    table_ = CCodeTable();
    testpeer::ScriptedQuotePeer peer;
    // Each reply in the pieces the client reads: the head, the fixed part, the rest.
    peer.SetPacing(kPauseMs, [](const std::string& reply) {
      const size_t fixed = platform::GetU16(reply.data() + 10) == 205 ? 78 : 67;
      return std::vector<std::string>{reply.substr(0, 13), reply.substr(13, fixed), reply.substr(13 + fixed)};
    });
    ASSERT_TRUE(peer.Start(Script(Frame(LoginReplyBody(0, 4, {0, 1, 2, 3})),
                                  [](uint16_t m) { return Frame(CodeListBody(m, 2, 50 + m, 84)); })));
    const auto start = std::chrono::steady_clock::now();
    SignInOutcome out = Run(peer.Port(), kReplyMs, c.totalMs);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(out.success, c.success);
    ASSERT_FALSE(statuses_.empty());
    EXPECT_EQ(statuses_.back(), c.lastStatus);
    EXPECT_LT(took, std::chrono::milliseconds(c.totalMs + 2000));
    CodeRecord rec;
    EXPECT_EQ(table_.FindCode(2, "Q20", rec), 0);
    EXPECT_EQ(table_.FindCode(3, "Q30", rec), 0);
    // The peer sees the connection end: no further request arrives.
    ASSERT_TRUE(peer.WaitReceived(1, 2000));
    EXPECT_LE(peer.Received().size(), 4u);  // the sign-in and at most markets 0 to 2
  }
}

}  // namespace
