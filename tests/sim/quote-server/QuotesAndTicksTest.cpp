/*
 * Checks the quote snapshot and the pushed tick updates a signed-in client gets after subscribing.
 * A subscription is answered with one snapshot record per known instrument. Each PUSH control
 * command, or the timer when tickMs is set, then sends a push of heads and field updates that the
 * next snapshot must agree with. The clock is fixed at kClock and the moves are seeded, so the
 * same seed yields the same bytes. ReadSnap and ReadPush decode replies by offset, and
 * ThirtyInstruments collects subscription keys from the code lists.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ServerHarness.h"
#include "sim/catalogue/Catalogue.h"
#include "sim/quote-server/ServerTime.h"

namespace simtest {
namespace {

// This is the same start as Harness::DefaultOptions, so snapshot times equal it until a push moves
// the clock.
const uint32_t kClock = sim::ServerTimeOf(2007, 3, 5, 10, 0);

// The snapshot record's numbers: market at 0, quote code at 2, then the
// 161-byte quote body at 10 with its time at body offset 0 and its fields.
struct Snap {
  uint16_t market;
  std::string code;
  uint32_t time;
  // Field order must match the order ReadSnap reads, since it fills Snap by aggregate
  // initialisation.
  int32_t open, high, low, last, volume, ref, bid, bidVol, ask, askVol, upper, lower;
};

Snap ReadSnap(const std::string& payload, size_t index) {
  // Records follow a 2-byte count, 171 bytes each. For example, record 2 starts at 2 + 342 = 344
  // and its quote body at 354.
  size_t r = 2 + 171 * index;
  size_t b = r + 10;
  return Snap{U16(payload, r),      Text(payload, r + 2, 8), U32(payload, b),      I32(payload, b + 9),
              I32(payload, b + 13), I32(payload, b + 17),    I32(payload, b + 25), I32(payload, b + 29),
              I32(payload, b + 45), I32(payload, b + 49),    I32(payload, b + 53), I32(payload, b + 73),
              I32(payload, b + 77), I32(payload, b + 145),   I32(payload, b + 149)};
}

TEST(QuoteServerQuotes, SnapshotHoldsOneRecordOf171BytesPerKnownInstrument) {
  Harness h;
  auto s = h.SignedIn();
  // The unknown key sits between known ones, so the order of the records after it is checked too.
  ASSERT_TRUE(h.Send(s, Framed(SubscribeBody({Key("cu0805"), Key("IF0805"), {2, "NOPE"}, Key("au0806")}))));
  Reply r = h.Read(s);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(U16(r.body, 0), 132);
  // The first three body bytes are the kind and one more byte; the payload after them starts with
  // the record count.
  std::string payload = r.body.substr(3);
  ASSERT_EQ(U16(payload, 0), 3);  // the unknown instrument is left out
  ASSERT_EQ(payload.size(), 2u + 3 * 171);
  const std::pair<uint16_t, std::string> expected[] = {Key("cu0805"), Key("IF0805"), Key("au0806")};
  for (size_t i = 0; i < 3; ++i) {
    Snap q = ReadSnap(payload, i);
    EXPECT_EQ(q.market, expected[i].first);
    EXPECT_EQ(q.code, expected[i].second);
    EXPECT_EQ(q.time, kClock);
    EXPECT_LE(q.low, q.last);
    EXPECT_LE(q.last, q.high);
    EXPECT_LT(q.bid, q.last);
    EXPECT_LT(q.last, q.ask);
    EXPECT_GT(q.bidVol, 0);
    EXPECT_GT(q.askVol, 0);
    EXPECT_GT(q.volume, 0);
    EXPECT_LT(q.lower, q.ref);
    EXPECT_LT(q.ref, q.upper);
  }

  // A count larger than the items present is cut to the items; an empty
  // subscription is answered with nothing.
  std::string body = SubscribeBody({Key("cu0805")});
  // Byte 3 is the low byte of the item count, so the body now claims 5 items while only one
  // follows.
  body[3] = 5;
  ASSERT_TRUE(h.Send(s, Framed(body)));
  r = h.Read(s);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(U16(r.body, 3), 1);
  ASSERT_TRUE(h.Send(s, Framed(SubscribeBody({}))));
  EXPECT_EQ(h.ControlLast("PUSH"), "OK");
  char byte;
  // A result of -1 here means nothing arrived within 200 ms, so neither the empty subscription nor
  // the push after it sent bytes.
  EXPECT_EQ(s.Receive(&byte, 1, 200), -1) << "no snapshot and no push after an empty subscription";
}

TEST(QuoteServerTicks, PushHasCountHeadsOf15BytesThenUpdatesOf5Bytes) {
  sim::ServerOptions o = Harness::DefaultOptions();
  // Two heads of three updates give 1 + 2 * 15 + 2 * 3 * 5 = 61 payload bytes.
  o.tickHeads = 2;
  o.tickUpdates = 3;
  Harness h(o);
  auto s = h.SignedIn();
  ASSERT_TRUE(h.Send(s, Framed(SubscribeBody({Key("cu0805"), Key("al0805"), Key("m0805")}))));
  ASSERT_TRUE(h.Read(s).ok);

  EXPECT_EQ(h.ControlLast("PUSH"), "OK");
  Reply r = h.Read(s);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(U16(r.body, 0), 145);
  std::string p = r.body.substr(3);
  ASSERT_EQ(static_cast<unsigned char>(p[0]), 2);
  ASSERT_EQ(p.size(), 1u + 2 * 15 + 2 * 3 * 5);
  // Heads: market, 8-byte quote code, time, number of updates.
  EXPECT_EQ(U16(p, 1), Key("cu0805").first);
  EXPECT_EQ(Text(p, 3, 8), Key("cu0805").second);
  EXPECT_EQ(U32(p, 11), kClock + 1);  // the fixed clock moves one second per push
  EXPECT_EQ(static_cast<unsigned char>(p[15]), 3);
  EXPECT_EQ(U16(p, 16), Key("al0805").first);
  EXPECT_EQ(Text(p, 18, 8), Key("al0805").second);
  EXPECT_EQ(static_cast<unsigned char>(p[30]), 3);
  // Updates of head 0, then of head 1: column id and value.
  std::map<int, int32_t> cu;
  // Updates start right after the heads at 31, five bytes each: a column id byte, then a 32-bit
  // value.
  for (size_t k = 0; k < 3; ++k) cu[static_cast<unsigned char>(p[31 + 5 * k])] = I32(p, 32 + 5 * k);
  EXPECT_EQ(cu.size(), 3u);
  ASSERT_TRUE(cu.count(9));  // last price
  // Offset 46 = 31 + 3 * 5 is head 1's first update, which also starts with column 9.
  EXPECT_EQ(static_cast<unsigned char>(p[46]), 9);

  // The pushed last price is the one the next snapshot shows.
  ASSERT_TRUE(h.Send(s, Framed(SubscribeBody({Key("cu0805"), Key("al0805"), Key("m0805")}))));
  r = h.Read(s);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(ReadSnap(r.body.substr(3), 0).last, cu[9]);
  EXPECT_EQ(ReadSnap(r.body.substr(3), 0).time, kClock + 1);

  // With two heads per push the instruments take turns.
  EXPECT_EQ(h.ControlLast("PUSH"), "OK");
  r = h.Read(s);
  ASSERT_TRUE(r.ok);
  // 3 + 3 skips the kind bytes, the head count and the head's market. After the resubscription the
  // push starts with cu0805 again; the next starts with m0805, the instrument the previous push
  // left out.
  EXPECT_EQ(Text(r.body, 3 + 3, 8), Key("cu0805").second);
  EXPECT_EQ(h.ControlLast("PUSH"), "OK");
  r = h.Read(s);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(Text(r.body, 3 + 3, 8), Key("m0805").second);
}

// A push's heads as instrument keys with their (column id, value) updates.
std::vector<std::pair<std::string, std::map<int, int32_t>>> ReadPush(const std::string& body) {
  std::vector<std::pair<std::string, std::map<int, int32_t>>> heads;
  const std::string p = body.substr(3);
  // The head count is one byte, and the updates follow all heads. With 16 heads they start at 1 +
  // 15 * 16 = 241.
  const size_t count = static_cast<unsigned char>(p[0]);
  size_t item = 1 + 15 * count;
  for (size_t k = 0; k < count; ++k) {
    const size_t h = 1 + 15 * k;
    std::map<int, int32_t> fields;
    // Byte 14 of each head is its update count. item keeps moving through the update area across
    // heads, so each head's updates are read in head order.
    for (size_t u = 0; u < static_cast<unsigned char>(p[h + 14]); ++u, item += 5)
      fields[static_cast<unsigned char>(p[item])] = I32(p, item + 1);
    heads.emplace_back(Text(p, h + 2, 8), std::move(fields));
  }
  EXPECT_EQ(item, p.size()) << "the updates end with the body";
  return heads;
}

// Thirty instruments from the code lists of all four markets.
std::vector<std::pair<uint16_t, std::string>> ThirtyInstruments(Harness& h, platform::net::TcpSocket& s) {
  std::vector<std::pair<uint16_t, std::string>> items;
  // Collection stops once 30 keys are taken across markets. The quote code is read at record
  // offset 30 with width 9, as in the code-list test.
  for (uint16_t market = 0; market < 4 && items.size() < 30; ++market) {
    EXPECT_TRUE(h.Send(s, Framed(CodeListBody(market))));
    Reply r = h.Read(s);
    EXPECT_TRUE(r.ok);
    if (!r.ok) break;
    for (uint32_t i = 0; i < U32(r.body, 9) && items.size() < 30; ++i)
      items.emplace_back(market, Text(r.body, 70 + 42 * i + 30, 9));
  }
  return items;
}

// A quote list keeps 150 updates of one message: a push never carries more,
// and a subscription whose updates would not fit takes turns.
TEST(QuoteServerTicks, APushCarriesAtMostOneHundredFiftyUpdatesAndTheRestTakeTurns) {
  struct Case {
    int updates;  // 0: the server's default
    size_t headsPerPush;
  } cases[] = {{0, 16}, {5, 30}, {9, 16}, {1, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.updates);
    sim::ServerOptions o = Harness::DefaultOptions();
    if (c.updates) o.tickUpdates = c.updates;
    // 9 is taken as the default per-head count, the one the first case relies on.
    const size_t perHead = c.updates ? static_cast<size_t>(c.updates) : 9;
    Harness h(o);
    auto s = h.SignedIn();
    const auto items = ThirtyInstruments(h, s);
    ASSERT_EQ(items.size(), 30u);
    ASSERT_TRUE(h.Send(s, Framed(SubscribeBody(items))));
    Reply snap = h.Read(s);
    ASSERT_TRUE(snap.ok);
    // Three kind bytes, a 2-byte count and 30 records of 171 bytes: 5135 bytes.
    EXPECT_EQ(snap.body.size(), 3u + 2 + 30 * 171);

    std::set<std::string> seen;
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(h.ControlLast("PUSH"), "OK");
      Reply r = h.Read(s);
      ASSERT_TRUE(r.ok);
      const auto heads = ReadPush(r.body);
      EXPECT_EQ(heads.size(), c.headsPerPush);
      size_t updates = 0;
      for (const auto& [code, fields] : heads) {
        EXPECT_EQ(fields.size(), perHead) << code;
        updates += fields.size();
        seen.insert(code);
      }
      EXPECT_LE(updates, 150u);
    }
    // With 16 heads per push, two pushes give 32 turns, enough for all 30.
    EXPECT_EQ(seen.size(), 30u) << "every instrument within two pushes";
  }
}

// Bid, ask, last and the volumes move together: every default push of an
// instrument carries them all, bid below last below ask, and the next
// snapshot shows what the push said.
TEST(QuoteServerTicks, DefaultPushesMoveBidAskLastAndVolumesCoherently) {
  Harness h;
  auto s = h.SignedIn();
  const auto cu = Key("cu0805");
  ASSERT_TRUE(h.Send(s, Framed(SubscribeBody({cu}))));
  Snap before = ReadSnap(h.Read(s).body.substr(3), 0);
  const sim::Instrument* ins = sim::FindContract("cu0805");
  ASSERT_NE(ins, nullptr);
  // The set starts with the snapshot's ask, so pushes that only repeat it do not count as
  // movement.
  std::set<int32_t> asks{before.ask};
  std::map<int, int32_t> last;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(h.ControlLast("PUSH"), "OK");
    Reply r = h.Read(s);
    ASSERT_TRUE(r.ok);
    const auto heads = ReadPush(r.body);
    ASSERT_EQ(heads.size(), 1u);
    last = heads[0].second;
    // Every default push must carry these columns: last 9, bid 14, ask 16, their volumes 15 and
    // 17, volume 10, high 7, low 8, and 11.
    for (int id : {9, 14, 16, 15, 17, 10, 11, 7, 8}) ASSERT_TRUE(last.count(id)) << id;
    EXPECT_EQ(last[14], last[9] - ins->tickSize) << "bid one tick below the last price";
    EXPECT_EQ(last[16], last[9] + ins->tickSize) << "ask one tick above";
    EXPECT_LE(last[8], last[9]);
    EXPECT_LE(last[9], last[7]);
    EXPECT_GT(last[15], 0);
    EXPECT_GT(last[17], 0);
    // Less than limitUp + 1 lets the ask reach the up limit but not pass it; the bid check does
    // the same at the down limit.
    EXPECT_LT(last[16], ins->limitUp + 1);
    EXPECT_GT(last[14], ins->limitDown - 1);
    asks.insert(last[16]);
  }
  EXPECT_GT(asks.size(), 1u) << "the ask moves";
  ASSERT_TRUE(h.Send(s, Framed(SubscribeBody({cu}))));
  const Snap after = ReadSnap(h.Read(s).body.substr(3), 0);
  // Each snapshot field must equal its column's value in the last push.
  EXPECT_EQ(after.last, last[9]);
  EXPECT_EQ(after.bid, last[14]);
  EXPECT_EQ(after.ask, last[16]);
  EXPECT_EQ(after.bidVol, last[15]);
  EXPECT_EQ(after.askVol, last[17]);
  EXPECT_EQ(after.volume, last[10]);
  EXPECT_EQ(after.high, last[7]);
  EXPECT_EQ(after.low, last[8]);
}

TEST(QuoteServerTicks, SameSeedGivesTheSameBytesAndAnotherSeedDoesNot) {
  auto run = [](uint64_t seed) {
    sim::ServerOptions o = Harness::DefaultOptions();
    o.seed = seed;
    Harness h(o);
    auto s = h.SignedIn();
    std::string all;
    h.Send(s, Framed(SubscribeBody({Key("cu0805"), Key("EU0806")})));
    all += h.Read(s).body;
    for (int i = 0; i < 5; ++i) {
      h.ControlLast("PUSH");
      all += h.Read(s).body;
    }
    // A history request is included, so the seed's effect on history data is compared too.
    h.Send(s, Framed(HistoryBody(4, Key("cu0805").first, Key("cu0805").second,
                                 "reqkind=his,reqoffset=4294966295-4294966435,klinetimes=1,")));
    all += h.Read(s).body;
    return all;
  };
  std::string a = run(7);
  // The size bound keeps the equality check from being met by two nearly empty runs.
  EXPECT_GT(a.size(), 5000u);
  EXPECT_EQ(a, run(7));
  EXPECT_NE(a, run(8));
}

TEST(QuoteServerTicks, TimedPushesArriveWithoutCommands) {
  sim::ServerOptions o = Harness::DefaultOptions();
  // A 20 ms timer sends pushes without any PUSH command. Each read below waits up to 2000 ms for
  // one.
  o.tickMs = 20;
  Harness h(o);
  auto s = h.SignedIn();
  ASSERT_TRUE(h.Send(s, Framed(SubscribeBody({Key("cu0805")}))));
  ASSERT_TRUE(h.Read(s).ok);
  for (int i = 0; i < 3; ++i) {
    Reply r = h.Read(s, 2000);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(U16(r.body, 0), 145);
  }
}

}  // namespace
}  // namespace simtest
