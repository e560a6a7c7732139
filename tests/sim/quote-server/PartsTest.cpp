// The server's building blocks on their own: calendar, recordings and the
// instrument tables that the program-folder files will be made from.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ServerHarness.h"
#include "sim/catalogue/Catalogue.h"
#include "sim/quote-server/Recorder.h"
#include "sim/quote-server/ServerTime.h"

namespace simtest {
namespace {

// Server time counts seconds from 1900-01-01. 1970-01-01 is 25567 days later: 25567 * 86400 =
// 2208988800.
TEST(QuoteServerParts, ServerTimeCountsFrom1900InTheMarketsClock) {
  EXPECT_EQ(sim::ServerTimeOf(1970, 1, 1), 2208988800u);
  // The fourth argument is an hour: 8 * 3600 = 28800 seconds more gives 2209017600.
  EXPECT_EQ(sim::ServerTimeOf(1970, 1, 1, 8), 2209017600u);  // device time 0 seen at UTC+8
  EXPECT_EQ(sim::ServerTimeOf(1900, 1, 1), 0u);
  EXPECT_EQ(sim::WeekdayOf(sim::ServerTimeOf(1900, 1, 1)), 0);  // a Monday
  // WeekdayOf counts Monday as 0, so Sunday 2007-03-11, six days after Monday 2007-03-05, is 6.
  EXPECT_EQ(sim::WeekdayOf(sim::ServerTimeOf(2007, 3, 5)), 0);
  EXPECT_EQ(sim::WeekdayOf(sim::ServerTimeOf(2007, 3, 11)), 6);
  // The last second of a leap day must stay on 29 February.
  auto d = sim::DateOf(sim::ServerTimeOf(2008, 2, 29, 23, 59, 59));
  EXPECT_EQ(d.year, 2008);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
  uint32_t t;
  EXPECT_TRUE(sim::ParseServerTime("2007-03-05T10:00", t));
  EXPECT_EQ(t, sim::ServerTimeOf(2007, 3, 5, 10, 0));
  // Rejected: empty text, a date with no time, month 13, a wrong separator, and a date before the
  // 1900 start of the count.
  for (const char* bad : {"", "2007-03-05", "2007-13-01T00:00", "2007-03-05X10:00", "1899-12-31T00:00"})
    EXPECT_FALSE(sim::ParseServerTime(bad, t)) << bad;
}

TEST(QuoteServerParts, RecordingsStayWithinTheirBounds) {
  // Bounds as the checks below bear out: at most 3 frames, at most 100 frame bytes and at most 2
  // keep-alives kept.
  sim::Recorder r(3, 100, 2);
  for (int i = 0; i < 5; ++i) r.AddFrame(1, i, std::string(10, static_cast<char>('a' + i)));
  ASSERT_EQ(r.Frames().size(), 3u);
  EXPECT_EQ(r.Frames().front().bytes[0], 'c');  // the oldest went first
  // Sequence numbers count every added frame from 1, so the fifth is 5 even though two were
  // dropped.
  EXPECT_EQ(r.Frames().back().seq, 5u);
  r.AddFrame(1, 9, std::string(95, 'x'));  // over the byte bound: only it is kept
  ASSERT_EQ(r.Frames().size(), 1u);
  // Two frames went at the count bound, and three more for the 95-byte frame (95 + 30 > 100): 5 in
  // all.
  EXPECT_EQ(r.FramesDropped(), 5u);
  for (int i = 0; i < 4; ++i) r.AddKeepAlive(2, i * 10);
  EXPECT_EQ(r.KeepAlives().size(), 2u);
  // Keep-alives at 0, 10, 20 and 30 ms leave the last two, 20 and 30.
  EXPECT_EQ(r.KeepAlives().front().atMs, 20);
  // The total counts every keep-alive added, not just those kept, and Clear resets it.
  EXPECT_EQ(r.KeepAliveTotal(), 4u);
  r.Clear();
  EXPECT_TRUE(r.Frames().empty());
  EXPECT_EQ(r.KeepAliveTotal(), 0u);
}

TEST(QuoteServerParts, InstrumentTablesFitTheRecordFields) {
  std::map<uint16_t, std::set<std::string>> codes;
  for (const auto& ins : sim::Instruments()) {
    ASSERT_NE(sim::FindMarket(ins.market), nullptr) << ins.quoteCode;
    EXPECT_LE(ins.quoteCode.size(), 8u);
    EXPECT_LE(ins.tradeCode.size(), 8u);
    EXPECT_LE(Gbk(ins.name.c_str()).size(), 16u) << ins.name;
    EXPECT_LE(ins.priceDecimals, 4);
    EXPECT_GT(ins.basePrice, 0);
    EXPECT_EQ(ins.basePrice % ins.tickSize, 0) << ins.quoteCode;
    EXPECT_TRUE(codes[ins.market].insert(ins.quoteCode).second) << "duplicate " << ins.quoteCode;
    // FindInstrument returns the index into Instruments(), computed here by pointer difference.
    EXPECT_EQ(sim::FindInstrument(ins.market, ins.quoteCode), static_cast<int>(&ins - sim::Instruments().data()));
  }
  EXPECT_EQ(codes.size(), 4u);
  const sim::Instrument& cu = *sim::FindContract("cu0805");
  // The same quote code under the next market id must not be found.
  EXPECT_EQ(sim::FindInstrument(static_cast<uint16_t>(cu.market + 1), cu.quoteCode), -1)
      << "codes are looked up per market";
  for (const auto& m : sim::Markets()) {
    int previousEnd = -1;
    for (const auto& s : m.sessions) {
      // A session whose start equals its end ends the list. Sessions before it must be ordered and
      // may neither overlap nor touch.
      if (s.start == s.end) break;
      EXPECT_LT(s.start, s.end);
      EXPECT_GT(s.start, previousEnd);
      previousEnd = s.end;
    }
  }
  // Every menu list names at least one instrument of its market.
  for (const auto& g : sim::MenuGroups()) {
    for (const auto& l : g.lists) {
      bool any = false;
      for (const auto& ins : sim::Instruments())
        any = any || (ins.market == l.market && ins.quoteCode.rfind(l.quotePrefix, 0) == 0);
      EXPECT_TRUE(any) << l.name;
      EXPECT_LE(Gbk(l.name).size(), 20u);
    }
  }
}

}  // namespace
}  // namespace simtest
