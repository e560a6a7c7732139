/*
 * Tests how the quote test server copes with malformed frames and how its control commands behave.
 * Each test starts its own Harness, opens client sockets with Connect or SignedIn, and drives the
 * server through Control or ControlLast. Those commands read back what was received (FRAMES,
 * KEEPALIVES, CONNECTIONS), wait for counts (WAIT), set and clear fault switches (SET, RESET), and
 * push messages (FATAL, SEND, DROP). Switched cases end with RESET so the next case starts from
 * default replies.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "ServerHarness.h"

namespace simtest {
namespace {

using Clock = std::chrono::steady_clock;

// Writes each byte as two lower-case hex digits, high nibble first, so a byte of 0xCD gives "cd";
// FRAMES lines carry frames in this form.
std::string ToHex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

TEST(QuoteServerFrames, WrongFramesGetAnOrderlyCloseAndTheServerGoesOn) {
  Harness h;
  const std::pair<const char*, std::string> cases[] = {
      {"text instead of frames", "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"length beyond any request", LE32(0x7FFFFFFF) + std::string(6, '\0') + "abc"},
      {"body shorter than a kind", Framed(std::string("\xCD", 1))},
      {"unknown kind", Framed(LE16(999) + std::string(9, '\0'))},
      {"sign-in cut short", Framed(LoginBody("demo", "demo").substr(0, 40))},
      {"subscription head cut short", Framed(LE16(132) + std::string(10, '\0'))},
  };
  // Each malformed case runs once on a fresh connection and once after a sign-in, always on its
  // own socket, so the orderly close is checked in both states.
  for (bool signIn : {false, true}) {
    for (const auto& [name, bytes] : cases) {
      auto s = h.Connect();
      if (signIn) {
        ASSERT_TRUE(h.Send(s, Framed(LoginBody("demo", "demo"))));
        ASSERT_TRUE(h.Read(s).ok) << name;
      }
      ASSERT_TRUE(h.Send(s, bytes)) << name;
      EXPECT_TRUE(ClosedCleanly(s)) << name << (signIn ? " after sign-in" : " before sign-in");
    }
  }
  // Still serving.
  auto s = h.SignedIn();
  // A code-list reply on a new signed-in connection, after all twelve closes, shows the server
  // kept serving.
  ASSERT_TRUE(h.Send(s, Framed(CodeListBody(1))));
  EXPECT_TRUE(h.Read(s).ok);
}

TEST(QuoteServerFrames, ReceivedFramesAndKeepAlivesAreReadBackByteExact) {
  Harness h;
  auto s = h.Connect();
  std::string login = Framed(LoginBody(Gbk("李四"), "pw", 1234));
  ASSERT_TRUE(h.Send(s, login));
  ASSERT_TRUE(h.Read(s).ok);
  // Keep-alives get no answer: the next reply is that of the code list.
  std::string keepAlive = Framed(KeepAliveBody());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(h.Send(s, keepAlive));
  ASSERT_TRUE(h.Send(s, Framed(CodeListBody(2))));
  Reply r = h.Read(s);
  ASSERT_TRUE(r.ok);
  // Kind 107 is the code-list reply, so none of the three keep-alives drew an answer in between.
  EXPECT_EQ(U16(r.body, 0), 107);

  // FRAMES gives one line per received frame and then "OK n": here the sign-in, three keep-alives
  // and the code list make five frames and six lines.
  auto frames = h.Control("FRAMES");
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames.back(), "OK 5");
  // The hex of a frame is the last space-separated word of its line.
  auto hexOf = [](const std::string& line) { return line.substr(line.rfind(' ') + 1); };
  EXPECT_EQ(hexOf(frames[0]), ToHex(login));
  EXPECT_EQ(hexOf(frames[1]), ToHex(keepAlive));
  // Index 4 follows the sign-in at 0 and the keep-alives at 1 to 3.
  EXPECT_EQ(hexOf(frames[4]), ToHex(Framed(CodeListBody(2))));

  // Each KEEPALIVES line holds the word, the connection number and a millisecond time; this
  // harness's only connection is number 1, and the times must never go back.
  auto alive = h.Control("KEEPALIVES");
  ASSERT_EQ(alive.size(), 4u);
  EXPECT_EQ(alive.back(), "OK 3 3");
  // Starting at -1 lets a first time of 0 pass.
  long previous = -1;
  for (int i = 0; i < 3; ++i) {
    std::istringstream in(alive[static_cast<size_t>(i)]);
    std::string word;
    int conn;
    long ms;
    in >> word >> conn >> ms;
    EXPECT_EQ(word, "KEEPALIVE");
    EXPECT_EQ(conn, 1);
    EXPECT_GE(ms, previous);
    previous = ms;
  }
  // Waiting for a count that is reached later, and one that is not.
  ASSERT_TRUE(h.Send(s, keepAlive));
  // The fourth keep-alive was already sent, so the wait ends with "OK 4"; a count of 9 is not
  // reached in 100 ms, and the reply gives the count that was reached.
  EXPECT_EQ(h.ControlLast("WAIT keepalives 4 5000"), "OK 4");
  EXPECT_EQ(h.ControlLast("WAIT keepalives 9 100"), "TIMEOUT 4");
  EXPECT_EQ(h.ControlLast("CLEAR"), "OK");
  EXPECT_EQ(h.ControlLast("FRAMES"), "OK 0");
  EXPECT_EQ(h.ControlLast("KEEPALIVES"), "OK 0 0");
  EXPECT_EQ(h.ControlLast("BOGUS"), "ERR unknown command BOGUS");
  EXPECT_EQ(h.ControlLast("SET delay -5"), "ERR bad value for delay");
}

TEST(QuoteServerFaults, ReplyShapesFollowTheSwitches) {
  Harness h;
  struct Case {
    const char* setting;
    void (*check)(const Reply&);
  };
  // A normal sign-in reply body is 89 bytes: oversize adds its 9000 bytes to that, and wrong-kind
  // keeps the length but changes the kind.
  const Case cases[] = {
      {"short 50", [](const Reply& r) { EXPECT_EQ(r.body.size(), 50u); }},
      {"oversize 9000", [](const Reply& r) { EXPECT_EQ(r.body.size(), 89u + 9000); }},
      {"wrong-kind 132",
       [](const Reply& r) {
         EXPECT_EQ(U16(r.body, 0), 132);
         EXPECT_EQ(r.body.size(), 89u);
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(h.ControlLast(std::string("SET ") + c.setting), "OK");
    auto s = h.Connect();
    ASSERT_TRUE(h.Send(s, Framed(LoginBody("demo", "demo"))));
    Reply r = h.Read(s);
    ASSERT_TRUE(r.ok) << c.setting;
    // Whatever the switch, the header's length field matches the body actually received.
    EXPECT_EQ(U32(r.header, 0), r.body.size()) << c.setting;
    c.check(r);
    EXPECT_EQ(h.ControlLast("RESET"), "OK");
  }

  // A header that announces more than follows.
  EXPECT_EQ(h.ControlLast("SET announce 4294967295"), "OK");
  auto s = h.Connect();
  ASSERT_TRUE(h.Send(s, Framed(LoginBody("demo", "demo"))));
  // Only the 10-byte header is read, because the announced body of 4294967295 bytes never follows.
  std::string head(10, '\0');
  ASSERT_TRUE(s.ReceiveAll(head.data(), 10, kIoMs));
  EXPECT_EQ(U32(head, 0), 0xFFFFFFFFu);
  EXPECT_EQ(h.ControlLast("RESET"), "OK");
}

TEST(QuoteServerFaults, DelaysAndClosesHappenWhereSwitched) {
  Harness h;
  // Delay: the reply comes no sooner than asked.
  EXPECT_EQ(h.ControlLast("SET delay 300"), "OK");
  auto s = h.Connect();
  auto start = Clock::now();
  ASSERT_TRUE(h.Send(s, Framed(LoginBody("demo", "demo"))));
  ASSERT_TRUE(h.Read(s).ok);
  // The check allows 10 ms below the 300 asked for.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 290);
  EXPECT_EQ(h.ControlLast("RESET"), "OK");

  // Close after two messages: sign-in reply, one code list, then the end.
  EXPECT_EQ(h.ControlLast("SET close-after 2"), "OK");
  s = h.Connect();
  // All three requests go in one send; with close-after 2, the server answers the sign-in and the
  // first code list and then closes, so the second list gets no reply.
  ASSERT_TRUE(h.Send(s, Framed(LoginBody("demo", "demo")) + Framed(CodeListBody(0)) + Framed(CodeListBody(1))));
  ASSERT_TRUE(h.Read(s).ok);
  Reply list = h.Read(s);
  ASSERT_TRUE(list.ok);
  EXPECT_EQ(U16(list.body, 0), 107);
  EXPECT_TRUE(ClosedCleanly(s));
  EXPECT_EQ(h.ControlLast("RESET"), "OK");

  // Close mid-frame: half of the 99-byte sign-in frame (10 + 81 + 4 market
  // ids of 2 bytes), then the end.
  EXPECT_EQ(h.ControlLast("SET close-mid-frame 1"), "OK");
  s = h.Connect();
  ASSERT_TRUE(h.Send(s, Framed(LoginBody("demo", "demo"))));
  std::string got;
  char buf[256];
  // Reads until Receive returns 0 or less; a LastError of 0 then shows an orderly end rather than
  // a failure.
  for (long n; (n = s.Receive(buf, sizeof buf, kIoMs)) > 0;) got.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(s.LastError(), 0) << "ended in order";
  // 49 is half of the 99-byte frame, rounded down.
  EXPECT_EQ(got.size(), 49u);
  // The switch holds for one message only.
  s = h.Connect();
  ASSERT_TRUE(h.Send(s, Framed(LoginBody("demo", "demo"))));
  EXPECT_TRUE(h.Read(s).ok);
}

TEST(QuoteServerFaults, FatalMessageCarriesZeroTerminatedGbkText) {
  Harness h;
  auto a = h.SignedIn();
  auto b = h.SignedIn();
  EXPECT_EQ(h.ControlLast("WAIT connections 2 5000"), "OK 2");
  // "OK 1" counts the connections addressed; "*" below addresses both, giving "OK 2".
  EXPECT_EQ(h.ControlLast("FATAL 2 系统维护,请退出"), "OK 1");
  Reply r = h.Read(b);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(U16(r.body, 0), 208);
  // After the 3 leading body bytes comes the GBK text and then one zero byte.
  EXPECT_EQ(r.body.substr(3), Gbk("系统维护,请退出") + std::string(1, '\0'));
  char byte;
  EXPECT_EQ(a.Receive(&byte, 1, 100), -1) << "only connection 2 was addressed";
  EXPECT_EQ(h.ControlLast("FATAL * bye"), "OK 2");
  EXPECT_EQ(h.Read(a).body.substr(3), std::string("bye\0", 4));
}

TEST(QuoteServerFaults, SendDeliversTheGivenBodyFramedAndRefusesBadHex) {
  Harness h;
  auto a = h.SignedIn();
  auto b = h.SignedIn();
  EXPECT_EQ(h.ControlLast("WAIT connections 2 5000"), "OK 2");
  EXPECT_EQ(h.ControlLast("SEND 1 9100ff0A"), "OK 1");
  Reply r = h.Read(a);
  ASSERT_TRUE(r.ok);
  // The hex body is sent as given: four bytes, announced as 4 in the header.
  EXPECT_EQ(U32(r.header, 0), 4u) << "the header announces the body as given";
  EXPECT_EQ(r.body, std::string("\x91\x00\xff\x0a", 4));
  char byte;
  EXPECT_EQ(b.Receive(&byte, 1, 100), -1) << "only connection 1 was addressed";
  EXPECT_EQ(h.ControlLast("SEND * 0102"), "OK 2");
  EXPECT_EQ(h.Read(b).body, "\x01\x02");
  // An odd digit count, non-hex digits, a missing body and a non-numeric connection are each
  // refused.
  for (const char* bad : {"SEND 1 123", "SEND 1 zz", "SEND 1", "SEND x 00"})
    EXPECT_EQ(h.ControlLast(bad).substr(0, 3), "ERR") << bad;
}

}  // namespace
}  // namespace simtest

namespace {

TEST(QuoteServerFaults, DropClosesOneConnectionAndHistoryRecordsFixesTheReplyLength) {
  simtest::Harness h;
  auto first = h.SignedIn();
  auto second = h.SignedIn();
  // The reply reads "OK <count> <id> <id>" and is split on whitespace.
  std::istringstream ids(h.ControlLast("CONNECTIONS"));
  std::string ok, count, a, b;
  ids >> ok >> count >> a >> b;
  ASSERT_EQ(count, "2");
  EXPECT_EQ(h.ControlLast("DROP " + a), "OK");
  EXPECT_TRUE(simtest::ClosedCleanly(first));
  EXPECT_EQ(h.ControlLast("CONNECTIONS"), "OK 1 " + b);
  // An id that was already dropped, or one that is not a number, is refused.
  EXPECT_EQ(h.ControlLast("DROP " + a).substr(0, 3), "ERR");
  EXPECT_EQ(h.ControlLast("DROP x").substr(0, 3), "ERR");

  const std::string text = "reqkind=his,reqoffset=4294966295-4294966435,klinetimes=1,";
  const auto& cu = simtest::Contract("cu0805");
  for (int n : {0, 3, 300}) {
    EXPECT_EQ(h.ControlLast("SET history-records " + std::to_string(n)), "OK");
    ASSERT_TRUE(h.Send(second, simtest::Framed(simtest::HistoryBody(2, cu.market, cu.quoteCode, text), 16)));
    simtest::Reply r = h.Read(second);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.body[4], 0) << n;
    // Each body is 3 bytes, a 24-byte head and 40 bytes per bar, so 300 bars give 12027 bytes.
    EXPECT_EQ(r.body.size(), 3u + 24 + 40u * static_cast<size_t>(n));
  }
}

}  // namespace
