/*
 * Drives a quote server through the harness to check sign-in replies and code lists, then checks
 * that bad config files and command lines are refused. WithAccounts writes a temporary config of
 * accounts, markets and a first session number, loads it into default options and deletes the
 * file. Each test starts its own Harness, connects, sends framed bodies built by the helpers and
 * reads framed replies, whose fields are picked out by byte offset. The control connection sets
 * switches such as refuse-login and clears them with RESET.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "ServerHarness.h"

namespace simtest {
namespace {

// The process id in the name keeps concurrent runs from sharing a file. The stream is a temporary,
// so it is flushed and closed before the path is returned.
std::string WriteConfig(const std::string& name, const std::string& text) {
  auto path = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".conf");
  std::ofstream(path) << text;
  return path.string();
}

sim::ServerOptions WithAccounts() {
  sim::ServerOptions o = Harness::DefaultOptions();
  // Each account line gives a user, a password and the result byte its sign-in returns. "markets 3
  // 1" gives the market ids a successful reply lists, and session numbers start at 500. The second
  // account is written in UTF-8, while the test signs in with the GBK bytes of the same name.
  std::string path = WriteConfig("accounts",
                                 "# user password result\n"
                                 "account demo demo 0\n"
                                 "account 张三 密码123 0\n"
                                 "account a1 x 1\naccount a4 x 4\naccount a5 x 5\naccount a6 x 6\n"
                                 "account a8 x 8\naccount a9 x 9\naccount a10 x 10\naccount a200 x 200\n"
                                 "markets 3 1\n"
                                 "first-session 500\n");
  std::string error;
  // EXPECT rather than ASSERT, because gtest's ASSERT can only be used in functions returning
  // void. A load failure still fails the test.
  EXPECT_TRUE(sim::LoadConfigFile(path, o, error)) << error;
  std::filesystem::remove(path);
  return o;
}

TEST(QuoteServerLogin, ReplyCarriesResultSessionAndMarketsAtTheirOffsets) {
  Harness h(WithAccounts());
  struct Case {
    std::string user, password;
    int result;
  };
  // Results 3 and 2 come from the server itself, not from the config. Every other result is the
  // one its account line gives.
  const Case cases[] = {
      {"demo", "demo", 0},  {Gbk("张三"), Gbk("密码123"), 0},
      {"demo", "wrong", 3},  // wrong password
      {"nobody", "x", 2},    // unknown user
      {"a1", "x", 1},       {"a4", "x", 4},
      {"a5", "x", 5},       {"a6", "x", 6},
      {"a8", "x", 8},       {"a9", "x", 9},
      {"a10", "x", 10},     {"a200", "x", 200},
  };
  // Only successful sign-ins take a session number, so the counter advances only in the result-0
  // branch: demo gets 500 and the GBK user 501.
  int32_t expectedSession = 500;
  for (const auto& c : cases) {
    // Each case uses a fresh connection, so one refused sign-in cannot affect the next.
    auto s = h.Connect();
    ASSERT_TRUE(h.Send(s, Framed(LoginBody(c.user, c.password, 1234))));
    Reply r = h.Read(s);
    ASSERT_TRUE(r.ok) << c.user;
    // Header: length, two zero flag bytes, four zero bytes.
    EXPECT_EQ(r.header.substr(4), std::string(6, '\0')) << c.user;
    EXPECT_EQ(U16(r.body, 0), 205) << c.user;
    // Byte 77 holds the result in every sign-in reply, as the harness's SignedIn also relies on.
    EXPECT_EQ(static_cast<unsigned char>(r.body[77]), c.result) << c.user;
    if (c.result == 0) {
      ASSERT_EQ(r.body.size(), 85u) << c.user;  // 81 + 2 market ids
      // The session number comes back at 63, the same offset where the login body carries its own
      // session id.
      EXPECT_EQ(I32(r.body, 63), expectedSession++);
      // The market count at 79 is followed by the ids in config order, 3 then 1, two bytes each:
      // 81 + 2 * 2 = 85.
      EXPECT_EQ(U16(r.body, 79), 2);
      EXPECT_EQ(U16(r.body, 81), 3);
      EXPECT_EQ(U16(r.body, 83), 1);
    } else {
      // A refused sign-in has the fixed 81 bytes with a zero market count and no ids.
      EXPECT_EQ(r.body.size(), 81u) << c.user;
      EXPECT_EQ(U16(r.body, 79), 0) << c.user;
    }
  }
}

TEST(QuoteServerLogin, RefusalSwitchOverridesAccountsAndRequestsBeforeSignInGetNoAnswer) {
  Harness h;  // no accounts: every user is let in
  // The switch forces result 6 even though, with no accounts, the user would otherwise be let in.
  EXPECT_EQ(h.ControlLast("SET refuse-login 6"), "OK");
  auto s = h.Connect();
  ASSERT_TRUE(h.Send(s, Framed(LoginBody("anyone", "pw"))));
  Reply r = h.Read(s);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(static_cast<unsigned char>(r.body[77]), 6);

  // Not signed in: a code-list request is recorded but not answered; the
  // next answer the client sees is that of its next sign-in.
  ASSERT_TRUE(h.Send(s, Framed(CodeListBody(0))));
  // RESET turns the refusal off again. If the code-list request had been answered, the read below
  // would see its kind 107 instead of 205.
  EXPECT_EQ(h.ControlLast("RESET"), "OK");
  ASSERT_TRUE(h.Send(s, Framed(LoginBody("anyone", "pw"))));
  r = h.Read(s);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(U16(r.body, 0), 205);
  EXPECT_EQ(static_cast<unsigned char>(r.body[77]), 0);
  EXPECT_EQ(U16(r.body, 79), 4);  // markets 0 to 3 by default
}

TEST(QuoteServerCodeList, MarketsZeroToThreeListGbkInstrumentsInCodeOrder) {
  Harness h;
  auto s = h.SignedIn();
  std::set<std::string> names;
  std::set<int> decimals;
  // All four default markets are queried on one connection. Names and decimals are gathered over
  // all of them, so the catalogue checks below cover every market.
  for (uint16_t market = 0; market < 4; ++market) {
    ASSERT_TRUE(h.Send(s, Framed(CodeListBody(market))));
    Reply r = h.Read(s);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(U16(r.body, 0), 107);
    uint32_t count = U32(r.body, 9);
    ASSERT_GT(count, 0u);
    // The reply is a 70-byte block with the record count at 9, then 42-byte records. For example,
    // 10 instruments give 70 + 42 * 10 = 490 bytes.
    ASSERT_EQ(r.body.size(), 70 + 42 * count) << market;
    EXPECT_EQ(I32(r.body, 42), sim::FindMarket(market)->listStamp);
    std::string previous;
    for (uint32_t i = 0; i < count; ++i) {
      // Record layout as read here: market at 0, name in 17 bytes at 4, trade code in 9 at 21,
      // quote code in 9 at 30, price decimals at 39. Each text field keeps room for a zero, hence
      // limits one below its width.
      size_t rec = 70 + 42 * i;
      EXPECT_EQ(U16(r.body, rec), market);
      std::string name = Text(r.body, rec + 4, 17);
      std::string trade = Text(r.body, rec + 21, 9);
      std::string quote = Text(r.body, rec + 30, 9);
      EXPECT_LE(name.size(), 16u);
      EXPECT_LE(trade.size(), 8u);
      EXPECT_LE(quote.size(), 8u);
      EXPECT_FALSE(quote.empty());
      // Strict less-than also rules out a quote code repeated within one market.
      EXPECT_LT(previous, quote) << "records must come in quote-code order";
      previous = quote;
      decimals.insert(static_cast<unsigned char>(r.body[rec + 39]));
      names.insert(name);
    }
  }
  // Every instrument of the catalogue, named in GBK.
  for (const auto& ins : sim::Instruments()) EXPECT_TRUE(names.count(Gbk(ins.name.c_str()))) << ins.name;
  // With every catalogue name present, an equal count means the lists hold no other names and the
  // catalogue names all differ.
  EXPECT_EQ(names.size(), sim::Instruments().size());
  // Each decimal count from 0 to 4 must occur somewhere across the four markets.
  EXPECT_EQ(decimals, (std::set<int>{0, 1, 2, 3, 4}));

  // A market the server does not know: the block alone, without records.
  ASSERT_TRUE(h.Send(s, Framed(CodeListBody(9))));
  Reply r = h.Read(s);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body.size(), 70u);
  EXPECT_EQ(U32(r.body, 9), 0u);
}

TEST(QuoteServerOptions, BadConfigAndCommandLinesAreRefusedWithAReason) {
  const char* badConfigs[] = {
      "account demo demo\n",      // result missing
      "account demo demo 256\n",  // result out of range
      "markets 0 x\n",            // not a number
      "first-session\n",          // value missing
      "colour blue\n",            // unknown setting
  };
  for (const char* text : badConfigs) {
    std::string path = WriteConfig("bad", text);
    sim::ServerOptions o;
    std::string error;
    EXPECT_FALSE(sim::LoadConfigFile(path, o, error)) << text;
    EXPECT_NE(error.find(":1:"), std::string::npos) << error;
    std::filesystem::remove(path);
  }
  // Each command line starts with a program name, as argv does. The cases are a missing value, a
  // port above 65535, a negative seed, zero tick heads, an unparsable clock, an unreadable config
  // file and an unknown option.
  std::vector<std::vector<const char*>> badArgs = {
      {"x", "--port"},
      {"x", "--port", "70000"},
      {"x", "--seed", "-1"},
      {"x", "--tick-heads", "0"},
      {"x", "--clock", "yesterday"},
      {"x", "--config", "/nonexistent/q.conf"},
      {"x", "--fast"},
  };
  for (auto& args : badArgs) {
    sim::ServerOptions o;
    std::string error;
    // args.data() gives the const char* array the parser takes in place of argv; args.back() names
    // the case in the failure message.
    EXPECT_FALSE(sim::ParseCommandLine(static_cast<int>(args.size()), args.data(), o, error)) << args.back();
    EXPECT_FALSE(error.empty());
  }
  const char* good[] = {"x",
                        "--port",
                        "0",
                        "--seed",
                        "42",
                        "--tick-ms",
                        "250",
                        "--tick-heads",
                        "30",
                        "--tick-updates",
                        "5",
                        "--clock",
                        "2007-03-05T10:00"};
  sim::ServerOptions o;
  std::string error;
  // 13 is the number of entries in good, program name included. The clock option also turns on the
  // fixed clock.
  ASSERT_TRUE(sim::ParseCommandLine(13, good, o, error)) << error;
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.tickMs, 250);
  EXPECT_TRUE(o.fixedClock);
}

}  // namespace
}  // namespace simtest
