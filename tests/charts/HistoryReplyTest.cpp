/*
 * Tests the history reply reader through two entry points. HistoryReplyHead::Parse fills the head
 * fields from their fixed offsets and needs all 24 bytes. ReadHistoryBars takes a pointer and a
 * length and returns the whole 40-byte records that follow the head and its extra bytes. Here
 * there is no separate failure result: a null, cut or erroneous payload gives an empty vector.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "charts/HistoryReply.h"
#include "platform/base/Bytes.h"

namespace {

using charts::HistoryReplyHead;
using charts::KLineBar;

// Head layout: kind in byte 0, error in byte 1, a signed base price at bytes 8 to 11, and the
// extra length at bytes 22 and 23.
std::vector<uint8_t> Head(uint8_t kind, uint8_t error, int32_t basePrice, uint16_t extra) {
  std::vector<uint8_t> p(24, 0xEE);  // unread bytes hold junk on purpose
  p[0] = kind;
  p[1] = error;
  platform::PutI32(&p[8], basePrice);
  platform::PutU16(&p[22], extra);
  return p;
}

KLineBar Bar(uint32_t time, int32_t close) {
  KLineBar b;
  b.time = time;
  b.open = close - 1;
  b.high = close + 5;
  b.low = close - 7;
  b.close = close;
  b.openInterest = 12345;
  b.volume = -2;  // signed on the wire
  b.summedValue = 0x7FFFFFFF;
  b.averagedValue = -9;
  b.tail = {1, 2, 3, 4};
  return b;
}

// The records here are written with KLineBar::ToBytes, the code under test, so the byte checks in
// the layout test are what tie them to the wire format.
void AppendBar(std::vector<uint8_t>& p, const KLineBar& b) {
  size_t at = p.size();
  p.resize(at + KLineBar::kSize);
  b.ToBytes(&p[at]);
}

// Parse with 23 bytes must fail, one byte short of the head.
TEST(HistoryReply, HeadFieldsAtTheirOffsets) {
  std::vector<uint8_t> p = Head(4, 0, -12345, 0x0102);
  HistoryReplyHead h;
  ASSERT_TRUE(HistoryReplyHead::Parse(p.data(), p.size(), h));
  EXPECT_EQ(h.periodKind, 4);
  EXPECT_EQ(h.errorCode, 0);
  EXPECT_EQ(h.basePrice, -12345);
  EXPECT_EQ(h.extraLength, 0x0102);
  EXPECT_FALSE(HistoryReplyHead::Parse(p.data(), 23, h));
}

// For time 0xF0E0D0C0, byte 0 is 0xC0 and byte 3 is 0xF0, which makes the order low byte first.
// The close is at 16, the volume at 24 and the tail starts at 36.
TEST(HistoryReply, BarLayoutIsLittleEndianAndRoundTrips) {
  KLineBar b = Bar(0xF0E0D0C0u, 123456);
  uint8_t raw[40];
  b.ToBytes(raw);
  EXPECT_EQ(raw[0], 0xC0);
  EXPECT_EQ(raw[3], 0xF0);
  EXPECT_EQ(platform::GetI32(raw + 16), 123456);  // close
  EXPECT_EQ(platform::GetI32(raw + 24), -2);      // volume
  EXPECT_EQ(raw[36], 1);
  EXPECT_EQ(KLineBar::FromBytes(raw), b);
}

TEST(HistoryReply, RecordCountFollowsExtraLengthAndIgnoresPartialRecords) {
  struct Case {
    const char* what;
    uint8_t error;
    uint16_t extra;
    size_t pad;  // bytes actually present between head and records
    size_t bars;
    size_t trailing;
    size_t cutTo;  // 0: keep the whole payload
    size_t expected;
  };
  // "exactly 24 bytes" keeps the head alone: no room for a record, so no bars. "cut inside the
  // head" gives an empty vector rather than an error.
  const Case cases[] = {
      {"three bars", 0, 0, 0, 3, 0, 0, 3},
      {"extra bytes skipped", 0, 7, 7, 2, 0, 0, 2},
      {"39 trailing bytes ignored", 0, 0, 0, 2, 39, 0, 2},
      {"error code carries no bars", 5, 0, 0, 3, 0, 0, 0},
      {"head only", 0, 0, 0, 0, 0, 0, 0},
      {"shorter than head plus extra", 0, 100, 50, 0, 0, 0, 0},
      {"cut inside the head", 0, 0, 0, 1, 0, 20, 0},
      {"exactly 24 bytes", 0, 0, 0, 1, 0, 24, 0},
      {"extra length beyond three bars", 0, 0xFFFF, 0, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> p = Head(2, c.error, 0, c.extra);
    p.resize(p.size() + c.pad, 0x55);
    for (size_t i = 0; i < c.bars; ++i) AppendBar(p, Bar(1000 + static_cast<uint32_t>(i) * 60, 10 + i));
    p.resize(p.size() + c.trailing, 0x77);
    if (c.cutTo) p.resize(c.cutTo);
    std::vector<KLineBar> bars = charts::ReadHistoryBars(p.data(), p.size());
    ASSERT_EQ(bars.size(), c.expected);
    for (size_t i = 0; i < bars.size(); ++i) EXPECT_EQ(bars[i], Bar(1000 + static_cast<uint32_t>(i) * 60, 10 + i));
  }
  // A null pointer with a nonzero length also yields no bars.
  EXPECT_TRUE(charts::ReadHistoryBars(nullptr, 100).empty());
}

}  // namespace
