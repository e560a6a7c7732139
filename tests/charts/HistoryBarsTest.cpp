/*
 * Tests ReadHistoryBars on payloads built byte by byte: a 24-byte head with the period kind in
 * byte 0, the error code in byte 1 and an extra length in bytes 22 and 23, then that many skipped
 * bytes, then 40-byte bar records. A case table varies each part of the payload and checks how
 * many bars come back. The result is empty only when the payload is cut below the head. Bars are
 * returned only for whole records with error 0 and a period kind other than 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charts/HistoryBars.h"
#include "platform/base/Bytes.h"

namespace {

using charts::KLineBar;

// Payloads are built here byte by byte, not with the reader's own helpers.
std::string Head(uint8_t kind, uint8_t error, uint16_t extra) {
  std::string p(24, '\xEE');  // unread bytes hold junk on purpose
  p[0] = static_cast<char>(kind);
  p[1] = static_cast<char>(error);
  // The extra length is the count of bytes the reader skips between the head and the first record.
  platform::PutU16(&p[22], extra);
  return p;
}

// Every field differs, and volume and summedValue sit at the sign and range edges, so a field read
// from the wrong offset or with the wrong sign fails the comparison.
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

// Layout of one record: time at 0; open, high, low, close, openInterest, volume, summedValue and
// averagedValue as int32 at 4 to 35; the four tail bytes at 36 to 39.
std::string BarBytes(const KLineBar& b) {
  std::string raw(40, '\0');
  platform::PutU32(&raw[0], b.time);
  const int32_t fields[] = {b.open, b.high, b.low, b.close, b.openInterest, b.volume, b.summedValue, b.averagedValue};
  for (int i = 0; i < 8; ++i) platform::PutI32(&raw[4 + 4 * i], fields[i]);
  for (int i = 0; i < 4; ++i) raw[36 + i] = static_cast<char>(b.tail[i]);
  return raw;
}

// FromBytes must rebuild the bar from bytes written here, and ToBytes must write them back byte
// for byte.
TEST(HistoryBars, BarLayoutIsLittleEndianAndRoundTrips) {
  const KLineBar b = Bar(0xF0E0D0C0u, 123456);
  const std::string raw = BarBytes(b);
  EXPECT_EQ(KLineBar::FromBytes(reinterpret_cast<const uint8_t*>(raw.data())), b);
  uint8_t out[40];
  b.ToBytes(out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 40), raw);
}

TEST(HistoryBars, RecordCountFollowsExtraLengthAndIgnoresPartialRecords) {
  struct Case {
    const char* what;
    uint8_t kind;
    uint8_t error;
    uint16_t extra;
    size_t pad;  // bytes actually present between head and records
    size_t bars;
    size_t trailing;
    size_t cutTo;  // 0: keep the whole payload
    bool valid;
    size_t expected;
  };
  // Sizes: "39 trailing bytes" is 24 + 80 + 39 = 143 bytes, and the 119 bytes after the head hold
  // only two whole records. "shorter than head plus extra" has 74 bytes against the 124 that the
  // head and extra length need. It gives zero bars, but the result is still present.
  const Case cases[] = {
      {"three day bars", 4, 0, 0, 0, 3, 0, 0, true, 3},
      {"year bars", 7, 0, 0, 0, 2, 0, 0, true, 2},
      {"extra bytes skipped", 2, 0, 7, 7, 2, 0, 0, true, 2},
      {"39 trailing bytes ignored", 3, 0, 0, 0, 2, 39, 0, true, 2},
      {"error code carries no bars", 4, 5, 0, 0, 3, 0, 0, true, 0},
      {"minute-line records are not bars", 1, 0, 0, 0, 3, 0, 0, true, 0},
      {"head only", 4, 0, 0, 0, 0, 0, 0, true, 0},
      {"shorter than head plus extra", 4, 0, 100, 50, 0, 0, 0, true, 0},
      {"extra length beyond three bars", 4, 0, 0xFFFF, 0, 3, 0, 0, true, 0},
      {"cut inside the head", 4, 0, 0, 0, 1, 0, 20, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 0x55 padding stands in for the bytes the extra length tells the reader to skip.
    std::string p = Head(c.kind, c.error, c.extra) + std::string(c.pad, '\x55');
    for (size_t i = 0; i < c.bars; ++i) p += BarBytes(Bar(1000 + static_cast<uint32_t>(i) * 60, 10 + i));
    p += std::string(c.trailing, '\x77');
    if (c.cutTo) p.resize(c.cutTo);
    std::optional<charts::HistoryBars> r = charts::ReadHistoryBars(p);
    // A present result with zero bars differs from no result; only "cut inside the head" has no
    // result.
    ASSERT_EQ(r.has_value(), c.valid);
    if (!r) continue;
    // Period kind and error code come back even when no bars are read.
    EXPECT_EQ(r->periodKind, c.kind);
    EXPECT_EQ(r->errorCode, c.error);
    ASSERT_EQ(r->bars.size(), c.expected);
    for (size_t i = 0; i < r->bars.size(); ++i)
      EXPECT_EQ(r->bars[i], Bar(1000 + static_cast<uint32_t>(i) * 60, 10 + i));
  }
}

}  // namespace
