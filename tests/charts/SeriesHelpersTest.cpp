/*
 * Checks the CTechIndex series helpers against small worked examples, the K-line layout's derived
 * sizes at an upright and a sideways screen, an indicator pane's sizes, bar positions and
 * scrolling, and the OBV pane's value-to-y mapping for large volumes. All single-source helper
 * cases go through one table loop, which also checks that counts of zero or less leave the
 * destination alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "charts/KLineLayout.h"
#include "charts/KdjIndex.h"
#include "charts/ObvIndex.h"
#include "charts/TechIndex.h"

namespace {

using charts::CTechIndex;
using V = std::vector<int32_t>;

// Wraps one helper call in a lambda with the common (source, count, destination) shape, so helpers
// with different period arguments can share the loop below.
struct HelperCase {
  const char* what;
  std::function<void(const int32_t*, int, int32_t*)> run;
  V src;
  V expected;
};

TEST(SeriesHelpers, WorkedExamplesAndStartUpValues) {
  // Expected values are the truncated arithmetic. Sma 3,1 on {0,30,60} gives 0, then
  // (30+2·0)/3=10, then (60+2·10)/3=26. Ema 12 on {100,200} gives (2·200+11·100)/13=115. Ma 3
  // leaves its first two outputs at 0, then gives (1+2+3)/3=2.
  const HelperCase cases[] = {
      {"Ma 1 is the source", [](auto s, int n, auto d) { CTechIndex::Ma(s, n, 1, d); }, {4, -2, 9}, {4, -2, 9}},
      {"Ma 3", [](auto s, int n, auto d) { CTechIndex::Ma(s, n, 3, d); }, {1, 2, 3, 4}, {0, 0, 2, 3}},
      {"Ma 0 counts as 1", [](auto s, int n, auto d) { CTechIndex::Ma(s, n, 0, d); }, {7, 8}, {7, 8}},
      {"Ma truncates toward zero", [](auto s, int n, auto d) { CTechIndex::Ma(s, n, 2, d); }, {-3, 0, 5}, {0, -1, 2}},
      {"Sma 3,1 truncates each step",
       [](auto s, int n, auto d) { CTechIndex::Sma(s, n, 3, 1, d); },
       {0, 30, 60},
       {0, 10, 26}},
      {"Sma N 0 counts as 1", [](auto s, int n, auto d) { CTechIndex::Sma(s, n, 0, 1, d); }, {5, 9, 2}, {5, 9, 2}},
      {"Ema 12", [](auto s, int n, auto d) { CTechIndex::Ema(s, n, 12, d); }, {100, 200}, {100, 115}},
      {"Ema -1 counts as 1", [](auto s, int n, auto d) { CTechIndex::Ema(s, n, -1, d); }, {3, 8, 1}, {3, 8, 1}},
      {"Ref 1", [](auto s, int n, auto d) { CTechIndex::Ref(s, n, 1, d); }, {5, 6, 7}, {5, 5, 6}},
      {"Ref 3 leaves the first three",
       [](auto s, int n, auto d) { CTechIndex::Ref(s, n, 3, d); },
       {1, 2, 3, 4, 5},
       {1, 2, 3, 1, 2}},
      {"Sum 2", [](auto s, int n, auto d) { CTechIndex::Sum(s, n, 2, d); }, {1, 2, 3}, {1, 3, 5}},
      {"Sum 0 runs from the start", [](auto s, int n, auto d) { CTechIndex::Sum(s, n, 0, d); }, {1, 2, 3}, {1, 3, 6}},
      {"Sum wraps at 32 bits",
       [](auto s, int n, auto d) { CTechIndex::Sum(s, n, 0, d); },
       {2147483647, 1, -1},
       {2147483647, -2147483647 - 1, 2147483647}},
      {"Llv 3", [](auto s, int n, auto d) { CTechIndex::Llv(s, n, 3, d); }, {4, 2, 5, 6}, {4, 2, 2, 2}},
      {"Llv 0 copies", [](auto s, int n, auto d) { CTechIndex::Llv(s, n, 0, d); }, {4, 2, 5}, {4, 2, 5}},
      {"Hhv 2", [](auto s, int n, auto d) { CTechIndex::Hhv(s, n, 2, d); }, {4, 2, 5, 1}, {4, 4, 5, 5}},
      {"Hhv 0 copies", [](auto s, int n, auto d) { CTechIndex::Hhv(s, n, 0, d); }, {4, 2, 5}, {4, 2, 5}},
      {"MaxConst", [](auto s, int n, auto d) { CTechIndex::MaxConst(s, n, 0, d); }, {-1, 0, 3}, {0, 0, 3}},
  };
  for (const HelperCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Filling with 777 makes any slot the helper skips show up as a mismatch, rather than passing
    // by chance on zeroed memory.
    V out(c.src.size(), 777);
    c.run(c.src.data(), static_cast<int>(c.src.size()), out.data());
    EXPECT_EQ(out, c.expected);
    // A count of 0 or less writes nothing.
    V untouched(c.src.size(), 777);
    // The same buffer takes both a zero and a negative count, so a write from either one fails the
    // check.
    c.run(c.src.data(), 0, untouched.data());
    c.run(c.src.data(), -1, untouched.data());
    EXPECT_EQ(untouched, V(c.src.size(), 777));
  }
  // MaxSeries reads two sources, so it does not fit the single-source lambda. It is checked on its
  // own as an elementwise maximum.
  V a = {1, 5, -2}, b = {3, 4, -9}, out(3);
  CTechIndex::MaxSeries(a.data(), b.data(), 3, out.data());
  EXPECT_EQ(out, (V{3, 5, -2}));
}

TEST(ChartLayout, DefaultSizeAndZoom) {
  // With 32 visible bars, barWidth is plotWidth/32 = 180/32 = 5.625.
  charts::KLineLayout l = charts::KLineLayout::Compute(240, 268, 32);
  EXPECT_EQ(l.sixth, 40);
  EXPECT_EQ(l.rowHeight, 18);
  EXPECT_EQ(l.mainBottom, 190);
  EXPECT_EQ(l.priceUnit, 58);
  EXPECT_EQ(l.priceTop, 74);
  EXPECT_EQ(l.panelX, 183);
  EXPECT_EQ(l.plotWidth, 180.0f);
  EXPECT_EQ(l.barWidth, 5.625f);
  EXPECT_EQ(l.bodyGap, 1);
  EXPECT_EQ(l.panelRow, static_cast<float>(194.0 / 12.0));

  // Recomputes the bar width for the new count: 180/128 = 1.40625. At this width the body gap
  // drops to 0.
  l.SetVisibleCount(128);
  EXPECT_EQ(l.barWidth, 1.40625f);
  EXPECT_EQ(l.bodyGap, 0);
  // A non-positive count is rejected and the previous count of 128 stays.
  l.SetVisibleCount(0);  // ignored
  EXPECT_EQ(l.visibleCount, 128);

  // A sideways screen: truncation at every step.
  charts::KLineLayout w = charts::KLineLayout::Compute(320, 215, 32);
  EXPECT_EQ(w.rowHeight, 15);    // 15.05
  EXPECT_EQ(w.mainBottom, 154);  // 45 + 109.65
  EXPECT_EQ(w.priceUnit, 47);    // 47.3
  EXPECT_EQ(w.priceTop, 60);
  EXPECT_EQ(w.panelX, 243);
}

TEST(IndicatorPane, LayoutCaptionBandAndCoordinates) {
  charts::CKdjIndex kdj;
  kdj.ApplyLayout(charts::KLineLayout::Compute(240, 268, 32), 2);
  // The pane height matches the layout's priceUnit of 58.
  EXPECT_EQ(kdj.PaneHeight(), 58);
  EXPECT_EQ(kdj.CaptionHeight(), 20);
  EXPECT_EQ(kdj.PlotWidth(), 180.0f);
  EXPECT_EQ(kdj.BarWidth(), 5.625f);
  EXPECT_EQ(kdj.BodyGap(), 1);

  // Bar centres shifted right by the gap: (k + 0.5) x 5.625 + 1.
  EXPECT_EQ(kdj.BarX(0), 3);
  // (1.5 × 5.625) + 1 = 9.4375 truncates to 9. BarX(31) is 31.5 × 5.625 + 1 = 178.19, which
  // truncates to 178.
  EXPECT_EQ(kdj.BarX(1), 9);
  EXPECT_EQ(kdj.BarX(31), 178);

  kdj.SetVisibleCount(-5);  // ignored
  EXPECT_EQ(kdj.VisibleCount(), 32);
  kdj.SetVisibleCount(100);
  // Applying a new count to the pane also refreshes its width: 180/100 = 1.8.
  EXPECT_EQ(kdj.BarWidth(), 1.8f);
  EXPECT_EQ(kdj.BodyGap(), 0);

  // firstVisible: bars beyond the visible count scroll out on the left.
  std::vector<charts::KLineBar> bars(120);
  for (size_t i = 0; i < bars.size(); ++i) bars[i].high = bars[i].low = bars[i].close = 100;
  kdj.Compute(bars.data(), 120);
  // With 100 visible, firstVisible is count − 100: 120 gives 20, 101 gives 1. At exactly 100 it is
  // 0, not negative.
  EXPECT_EQ(kdj.FirstVisible(), 20);
  kdj.Compute(bars.data(), 101);
  EXPECT_EQ(kdj.FirstVisible(), 1);
  kdj.Compute(bars.data(), 100);
  EXPECT_EQ(kdj.FirstVisible(), 0);
}

// A running volume of 120,000,000 times the pane height of 58 does not fit in
// 32 bits; the pane mapping must still put the top value at the pane's top.
TEST(IndicatorPane, ValueToYDoesNotOverflowForWideRanges) {
  charts::CObvIndex obv;
  obv.ApplyLayout(charts::KLineLayout::Compute(240, 268, 32), 0);
  std::vector<charts::KLineBar> bars(3);
  for (int i = 0; i < 3; ++i) {
    bars[i].close = 100 + i;
    bars[i].volume = 60000000;
  }
  obv.Compute(bars.data(), 3);  // 0, 60,000,000, 120,000,000
  ASSERT_EQ(obv.MinValue(), 0);
  ASSERT_EQ(obv.MaxValue(), 120000000);
  // The bottom of the range maps to the pane bottom at 268. The midpoint maps to 29 pixels up,
  // since 60,000,000 × 58 / 120,000,000 = 29. The product 3,480,000,000 needs more than 32 bits.
  EXPECT_EQ(obv.ValueY(0), 268);
  EXPECT_EQ(obv.ValueY(60000000), 268 - 29);
  EXPECT_EQ(obv.ValueY(120000000), 268 - 58);
}

}  // namespace
