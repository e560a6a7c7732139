#include <gtest/gtest.h>

#include <vector>

#include "charts/KLineBarStore.h"

namespace {

using charts::KLineBar;
using charts::KLineBarStore;

// Server time of 09:00 on a day; 09:00 is a multiple of 120 and 300 seconds.
constexpr uint32_t kNine = 3'900'000'000u / 86400 * 86400 + 9 * 3600;

KLineBar Bar(uint32_t time, int32_t open, int32_t high, int32_t low, int32_t close, int32_t volume = 10) {
  KLineBar b;
  b.time = time;
  b.open = open;
  b.high = high;
  b.low = low;
  b.close = close;
  b.openInterest = close * 10;
  b.volume = volume;
  b.summedValue = static_cast<int32_t>(static_cast<uint32_t>(volume) * 2u);
  b.averagedValue = close;
  b.tail = {static_cast<uint8_t>(time), 0, 0, 0};
  return b;
}

TEST(BarFolding, OneMinuteBarsFoldIntoTwoMinuteBars) {
  std::vector<KLineBar> bars = {Bar(kNine, 100, 110, 95, 105, 1), Bar(kNine + 60, 105, 120, 90, 115, 2),
                                Bar(kNine + 120, 115, 118, 112, 113, 3), Bar(kNine + 180, 113, 114, 100, 101, 4)};
  KLineBarStore s;
  s.SetPeriod(charts::kPeriodMinute, 2);
  ASSERT_EQ(s.MergeBars(bars.data(), 4), 2);
  // The group keeps time, open and the unread tail of its first bar.
  EXPECT_EQ(bars[0].time, kNine);
  EXPECT_EQ(bars[0].open, 100);
  EXPECT_EQ(bars[0].high, 120);
  EXPECT_EQ(bars[0].low, 90);
  EXPECT_EQ(bars[0].close, 115);
  EXPECT_EQ(bars[0].openInterest, 1150);
  EXPECT_EQ(bars[0].volume, 3);
  EXPECT_EQ(bars[0].summedValue, 6);
  EXPECT_EQ(bars[0].tail[0], static_cast<uint8_t>(kNine));
  EXPECT_EQ(bars[1].time, kNine + 120);
  EXPECT_EQ(bars[1].open, 115);
  EXPECT_EQ(bars[1].close, 101);
  EXPECT_EQ(bars[1].low, 100);
}

TEST(BarFolding, LeavesBarsAloneWhereNothingFolds) {
  struct Case {
    int32_t kind;
    int32_t multiplier;
  };
  const Case cases[] = {{charts::kPeriodMinute, 1},   {charts::kPeriodDay, 0},   {charts::kPeriodDay, -3},
                        {charts::kPeriodWeek, 2},     {charts::kPeriodMonth, 3}, {charts::kPeriodYear, 20},
                        {charts::kPeriodTimeShare, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " x" << c.multiplier);
    std::vector<KLineBar> bars = {Bar(kNine, 1, 2, 0, 1), Bar(kNine + 1, 2, 3, 1, 2), Bar(kNine + 2, 3, 4, 2, 3)};
    const std::vector<KLineBar> before = bars;
    KLineBarStore s;
    s.SetPeriod(c.kind, c.multiplier);
    EXPECT_EQ(s.MergeBars(bars.data(), 3), 3);
    EXPECT_EQ(bars, before);
  }
  KLineBarStore s;
  s.SetPeriod(charts::kPeriodMinute, 3);
  std::vector<KLineBar> one = {Bar(kNine, 1, 2, 0, 1)};
  EXPECT_EQ(s.MergeBars(one.data(), 1), 1);
  EXPECT_EQ(s.MergeBars(one.data(), 0), 0);
}

TEST(BarFolding, AveragedValueIsAPairwiseRunningAverage) {
  std::vector<KLineBar> bars = {Bar(kNine, 1, 1, 1, 1), Bar(kNine + 60, 1, 1, 1, 1), Bar(kNine + 120, 1, 1, 1, 1)};
  const int32_t values[] = {10, 20, 40};
  for (int i = 0; i < 3; ++i) bars[i].averagedValue = values[i];
  KLineBarStore s;
  s.SetPeriod(charts::kPeriodFiveMinutes, 1 * 2);  // ten-minute groups
  ASSERT_EQ(s.MergeBars(bars.data(), 3), 1);
  EXPECT_EQ(bars[0].averagedValue, 27);  // ((10 + 20) / 2 + 40) / 2, not the mean 23

  // Halving truncates toward zero for negative values too.
  bars = {Bar(kNine, 1, 1, 1, 1), Bar(kNine + 60, 1, 1, 1, 1)};
  bars[0].averagedValue = -10;
  bars[1].averagedValue = -5;
  ASSERT_EQ(s.MergeBars(bars.data(), 2), 1);
  EXPECT_EQ(bars[0].averagedValue, -7);
}

TEST(BarFolding, OnlyNeighboursJoinAndSumsWrap) {
  // Days d, d, d+1, d (out of order), d: the late bar of day d opens a new group.
  const uint32_t d = kNine;
  std::vector<KLineBar> bars = {Bar(d, 5, 6, 4, 5, 0x7FFFFFFF), Bar(d + 10, 5, 9, 3, 7, 1),
                                Bar(d + 2 * 86400, 7, 8, 6, 7), Bar(d + 20, 7, 7, 2, 3), Bar(d + 30, 3, 4, 1, 2)};
  KLineBarStore s;
  s.SetPeriod(charts::kPeriodDay, 2);
  ASSERT_EQ(s.MergeBars(bars.data(), 5), 3);
  EXPECT_EQ(bars[0].volume, INT32_MIN);  // 0x7FFFFFFF + 1 wraps
  EXPECT_EQ(bars[0].close, 7);
  EXPECT_EQ(bars[1].time, d + 2 * 86400);
  EXPECT_EQ(bars[2].time, d + 20);
  EXPECT_EQ(bars[2].low, 1);
  EXPECT_EQ(bars[2].close, 2);
}

TEST(BarStore, KeepsTheNewest128Bars) {
  auto series = [](uint32_t from, size_t n) {
    std::vector<KLineBar> v;
    for (size_t i = 0; i < n; ++i) v.push_back(Bar(from + static_cast<uint32_t>(i), 10, 20, 5, 15));
    return v;
  };
  struct Case {
    const char* what;
    size_t stored;
    size_t added;
    uint32_t firstTime;  // time of the oldest kept bar (old bars start at 0, new at 1000)
    uint16_t count;
  };
  const Case cases[] = {
      {"fits", 100, 28, 0, 128},
      {"100 onto 100 keeps the newest 28 old ones", 100, 100, 72, 128},
      {"200 keep their last 128", 0, 200, 1000 + 72, 128},
      {"exactly 128 replace everything", 50, 128, 1000, 128},
      {"one onto a full store", 128, 1, 1, 128},
      {"nothing added", 5, 0, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KLineBarStore s;
    std::vector<KLineBar> old = series(0, c.stored), add = series(1000, c.added);
    s.AppendBars(old.data(), old.size());
    s.AppendBars(add.data(), add.size());
    ASSERT_EQ(s.BarCount(), c.count);
    EXPECT_EQ(s.Bars()[0].time, c.firstTime);
    // Oldest first and contiguous: every kept bar is the successor of the one before,
    // except at the seam between old and new bars.
    for (uint16_t i = 1; i < s.BarCount(); ++i) {
      uint32_t prev = s.Bars()[i - 1].time, cur = s.Bars()[i].time;
      EXPECT_TRUE(cur == prev + 1 || (prev < 1000 && cur == 1000)) << i;
    }
    if (c.added > 0) {
      EXPECT_EQ(s.Bars()[s.BarCount() - 1].time, 1000 + c.added - 1);
    }
  }
}

TEST(BarStore, PriceRangeCoversStoredBarsAndCapsTheLow) {
  KLineBarStore s;
  EXPECT_EQ(s.HighestHigh(), -1);
  EXPECT_EQ(s.LowestLow(), 99999999);

  std::vector<KLineBar> bars = {Bar(1, 10, 30, 8, 20), Bar(2, 10, 50, -4, 20), Bar(3, 10, 12, 9, 11)};
  s.AppendBars(bars.data(), bars.size());
  EXPECT_EQ(s.HighestHigh(), 50);
  EXPECT_EQ(s.LowestLow(), -4);

  // A reset keeps the range until the next append recomputes it.
  s.ResetBars();
  EXPECT_EQ(s.BarCount(), 0);
  EXPECT_EQ(s.HighestHigh(), 50);

  // Prices all above the cap never lower the low.
  std::vector<KLineBar> dear = {Bar(1, 150000000, 160000000, 140000000, 155000000)};
  s.AppendBars(dear.data(), dear.size());
  EXPECT_EQ(s.HighestHigh(), 160000000);
  EXPECT_EQ(s.LowestLow(), 99999999);
}

}  // namespace
