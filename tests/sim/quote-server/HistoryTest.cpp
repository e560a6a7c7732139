#include <gtest/gtest.h>

#include "ServerHarness.h"
#include "sim/quote-server/ServerTime.h"

namespace simtest {
namespace {

const uint32_t kClock = sim::ServerTimeOf(2007, 3, 5, 10, 0);  // a Monday, 10:00
const char* kBarsText = "reqkind=his,reqoffset=4294966295-4294966435,klinetimes=1,";

// The instrument whose history is asked for: a commodity, whose market
// has breaks between its sessions.
const sim::Instrument& Cu() {
  return Contract("cu0805");
}

// A bar starting at t lies inside a session of the instrument's market (the
// session's end minute closes it, so no bar starts there).
bool InCommoditySession(uint32_t t) {
  int m = static_cast<int>(t % 86400 / 60);
  for (const sim::Session& s : sim::FindMarket(Cu().market)->sessions)
    if (s.start < s.end && m >= s.start && m < s.end) return true;
  return false;
}

TEST(QuoteServerHistory, BarsOfEveryPeriodStartOnTheirBoundaries) {
  Harness h;
  auto s = h.SignedIn();
  struct Case {
    uint8_t period;
    bool (*aligned)(uint32_t);
  };
  const Case cases[] = {
      {2, [](uint32_t t) { return t % 60 == 0 && InCommoditySession(t); }},
      {3, [](uint32_t t) { return t % 300 == 0 && InCommoditySession(t); }},
      {4, [](uint32_t t) { return t % 86400 == 0 && sim::WeekdayOf(t) < 5; }},
      {5, [](uint32_t t) { return t % 86400 == 0 && sim::WeekdayOf(t) == 0; }},
      {6, [](uint32_t t) { return t % 86400 == 0 && sim::DateOf(t).day == 1; }},
      {7, [](uint32_t t) { return t % 86400 == 0 && sim::DateOf(t).day == 1 && sim::DateOf(t).month == 1; }},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(h.Send(s, Framed(HistoryBody(c.period, Cu().market, Cu().quoteCode, kBarsText), 16)));
    Reply r = h.Read(s);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(U16(r.body, 0), 147);
    std::string p = r.body.substr(3);
    ASSERT_GE(p.size(), 24u);
    EXPECT_EQ(static_cast<unsigned char>(p[0]), c.period);  // head: period kind
    EXPECT_EQ(p[1], 0);                                     // error code
    EXPECT_EQ(U16(p, 22), 0);                               // extra length
    ASSERT_EQ((p.size() - 24) % 40, 0u);
    size_t bars = (p.size() - 24) / 40;
    // The width of the requested range; years only go back to 1900, where
    // server time begins.
    EXPECT_EQ(bars, c.period == 7 ? 108u : 140u) << int(c.period);
    uint32_t previous = 0;
    for (size_t i = 0; i < bars; ++i) {
      size_t b = 24 + 40 * i;
      uint32_t t = U32(p, b);
      int32_t open = I32(p, b + 4), high = I32(p, b + 8), low = I32(p, b + 12), close = I32(p, b + 16);
      EXPECT_TRUE(c.aligned(t)) << int(c.period) << " bar " << i << " at " << t;
      if (i > 0) {
        EXPECT_GT(t, previous) << "bars ascend";
      }
      EXPECT_LE(t, kClock);
      EXPECT_GE(high, std::max(open, close));
      EXPECT_LE(low, std::min(open, close));
      EXPECT_GT(low, 0);
      EXPECT_GT(I32(p, b + 24), 0);  // volume
      previous = t;
    }
  }
}

TEST(QuoteServerHistory, TimeShareGivesTheDaysMinutesUpToTheClock) {
  Harness h;
  auto s = h.SignedIn();
  uint32_t day = kClock / 86400 * 86400;
  std::string text = "reqkind=new,reqoffset=0-" + std::to_string(day) + ",klinetimes=1,";
  ASSERT_TRUE(h.Send(s, Framed(HistoryBody(1, Cu().market, Cu().quoteCode, text), 16)));
  Reply r = h.Read(s);
  ASSERT_TRUE(r.ok);
  std::string p = r.body.substr(3);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[1], 0);
  int32_t base = I32(p, 8);
  EXPECT_GT(base, 0);
  ASSERT_EQ((p.size() - 24) % 22, 0u);
  // From the market's opening to the clock's 10:00 inclusive.
  const uint32_t opening = sim::FindMarket(Cu().market)->sessions[0].start;
  const size_t minutes = 600 - opening + 1;
  ASSERT_EQ((p.size() - 24) / 22, minutes);
  uint32_t volume = 0;
  for (size_t i = 0; i < minutes; ++i) {
    size_t m = 24 + 22 * i;
    EXPECT_EQ(U32(p, m), day + (opening + i) * 60);
    EXPECT_GE(U32(p, m + 4), volume) << "volume is cumulative";
    volume = U32(p, m + 4);
    EXPECT_GT(I32(p, m + 12), 0);
  }
  // The last minute's price is the current last price of the snapshot.
  ASSERT_TRUE(h.Send(s, Framed(SubscribeBody({{Cu().market, Cu().quoteCode}}))));
  Reply snap = h.Read(s);
  ASSERT_TRUE(snap.ok);
  EXPECT_EQ(I32(p, 24 + 22 * (minutes - 1) + 12), I32(snap.body, 3 + 2 + 10 + 25));

  // A day after the clock has no minutes yet.
  text = "reqkind=new,reqoffset=0-" + std::to_string(day + 86400) + ",klinetimes=1,";
  ASSERT_TRUE(h.Send(s, Framed(HistoryBody(1, Cu().market, Cu().quoteCode, text), 16)));
  r = h.Read(s);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body.size(), 3u + 24);
}

TEST(QuoteServerHistory, ErrorCodesAndExtraBytesFollowTheHeadLayout) {
  Harness h;
  auto s = h.SignedIn();
  // The client's error path: a head of exactly 24 bytes with the code in byte 1.
  EXPECT_EQ(h.ControlLast("SET history-error 7"), "OK");
  ASSERT_TRUE(h.Send(s, Framed(HistoryBody(4, Cu().market, Cu().quoteCode, kBarsText), 16)));
  Reply r = h.Read(s);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body.size(), 3u + 24);
  EXPECT_EQ(r.body[3], 4);
  EXPECT_EQ(r.body[4], 7);
  EXPECT_EQ(h.ControlLast("SET history-error 0"), "OK");

  // A history connection does not sign in: the session id in the request
  // (7001, that of the sign-in above) is what lets it through.
  auto history = h.Connect();
  ASSERT_TRUE(h.Send(history, Framed(HistoryBody(4, Cu().market, Cu().quoteCode, kBarsText), 16)));
  r = h.Read(history);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body[4], 0);
  EXPECT_EQ(r.body.size(), 3u + 24 + 140 * 40);
  std::string stranger = HistoryBody(4, Cu().market, Cu().quoteCode, kBarsText);
  stranger[20] = 0x55;  // a session id the server never gave out
  ASSERT_TRUE(h.Send(history, Framed(stranger, 16)));
  r = h.Read(history);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.body.size(), 3u + 24);
  EXPECT_EQ(r.body[4], 1);

  // Requests the server cannot serve carry its own error codes.
  const std::pair<std::string, int> failing[] = {
      {HistoryBody(4, Cu().market, "XX9999", kBarsText), 2},                          // unknown instrument
      {HistoryBody(9, Cu().market, Cu().quoteCode, kBarsText), 3},                    // no such period
      {HistoryBody(4, Cu().market, Cu().quoteCode, "reqkind=his,klinetimes=1,"), 3},  // no range
  };
  for (const auto& [body, code] : failing) {
    ASSERT_TRUE(h.Send(s, Framed(body, 16)));
    r = h.Read(s);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.body.size(), 3u + 24);
    EXPECT_EQ(r.body[4], code);
  }

  // Extra bytes between head and records, announced at head offset 22.
  EXPECT_EQ(h.ControlLast("SET history-extra 5"), "OK");
  ASSERT_TRUE(h.Send(s, Framed(HistoryBody(2, Cu().market, Cu().quoteCode, kBarsText), 16)));
  r = h.Read(s);
  ASSERT_TRUE(r.ok);
  std::string p = r.body.substr(3);
  EXPECT_EQ(U16(p, 22), 5);
  ASSERT_EQ(p.size(), 24u + 5 + 140 * 40);
  EXPECT_EQ(U32(p, 29) % 60, 0u) << "the first bar starts after the extra bytes";
}

size_t MinuteCount(Harness& h, platform::net::TcpSocket& s, uint32_t day) {
  const std::string text = "reqkind=new,reqoffset=0-" + std::to_string(day) + ",klinetimes=1,";
  if (!h.Send(s, Framed(HistoryBody(1, Cu().market, Cu().quoteCode, text), 16))) return 0;
  Reply r = h.Read(s);
  return r.ok && r.body.size() >= 27 ? (r.body.size() - 27) / 22 : 0;
}

TEST(QuoteServerHistory, ClockCommandMovesTheMinutesAndThePushes) {
  Harness h;
  auto s = h.SignedIn();
  const uint32_t day = kClock / 86400 * 86400;
  const uint32_t opening = sim::FindMarket(Cu().market)->sessions[0].start;
  EXPECT_EQ(MinuteCount(h, s, day), 600 - opening + 1);

  EXPECT_EQ(h.ControlLast("CLOCK 2007-03-05T10:05:30"), "OK");
  EXPECT_EQ(MinuteCount(h, s, day), 605 - opening + 1);
  // A push one second on from the set time.
  ASSERT_TRUE(h.Send(s, Framed(SubscribeBody({{Cu().market, Cu().quoteCode}}))));
  ASSERT_TRUE(h.Read(s).ok);
  EXPECT_EQ(h.ControlLast("PUSH"), "OK");
  Reply tick = h.Read(s);
  ASSERT_TRUE(tick.ok);
  EXPECT_EQ(U32(tick.body.substr(3), 11), sim::ServerTimeOf(2007, 3, 5, 10, 5) + 31);

  for (const char* bad : {"CLOCK", "CLOCK tomorrow", "CLOCK 2007-13-05T10:00"})
    EXPECT_EQ(h.ControlLast(bad).substr(0, 3), "ERR") << bad;

  // A fixed number of minutes, one after another from the opening.
  for (int n : {0, 4, 1500}) {
    EXPECT_EQ(h.ControlLast("SET history-records " + std::to_string(n)), "OK");
    const std::string text = "reqkind=new,reqoffset=0-" + std::to_string(day) + ",klinetimes=1,";
    ASSERT_TRUE(h.Send(s, Framed(HistoryBody(1, Cu().market, Cu().quoteCode, text), 16)));
    Reply r = h.Read(s);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.body.size(), 27u + 22u * static_cast<size_t>(n)) << n;
    for (int k = 0; k < n; k += std::max(1, n - 1))
      EXPECT_EQ(U32(r.body, 27 + 22 * static_cast<size_t>(k)), day + (opening + static_cast<uint32_t>(k)) * 60) << k;
  }
}

}  // namespace
}  // namespace simtest
