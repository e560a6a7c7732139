/*
 * Checks the indicators that CreateTechIndex builds for types 0 to 11. Their series are compared
 * with reference tables and hand-worked examples, and the tests probe the float or double
 * precision of each ratio. They also cover the shifted CR averages and whether the min/max range
 * restarts or keeps widening across Compute calls. Further checks cover the range for flat input,
 * factory names and series counts, and Reset with the 128-bar cap. SeriesOf turns any indicator
 * into its list of series, so the table-driven tests can index series by position.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "charts/ArbrIndex.h"
#include "charts/BiasIndex.h"
#include "charts/CrIndex.h"
#include "charts/DmiIndex.h"
#include "charts/KdjIndex.h"
#include "charts/MacdIndex.h"
#include "charts/ObvIndex.h"
#include "charts/PsyIndex.h"
#include "charts/RsiIndex.h"
#include "charts/TechIndexFactory.h"
#include "charts/VolIndex.h"
#include "charts/VrIndex.h"
#include "charts/WrIndex.h"

namespace {

using charts::CTechIndex;
using charts::KLineBar;
using V = std::vector<int32_t>;

#include "IndicatorReference.inc"

// Every series of an indicator, in drawing order.
std::vector<const CTechIndex::Series*> SeriesOf(const CTechIndex& t) {
  // Each concrete type is tried in turn with dynamic_cast; a type not listed (VOL among them) gets
  // an empty list.
  if (auto* p = dynamic_cast<const charts::CKdjIndex*>(&t)) return {&p->K(), &p->D(), &p->J()};
  if (auto* p = dynamic_cast<const charts::CMacdIndex*>(&t)) return {&p->Diff(), &p->Dea(), &p->Macd()};
  if (auto* p = dynamic_cast<const charts::CRsiIndex*>(&t)) return {&p->Rsi1(), &p->Rsi2(), &p->Rsi3()};
  if (auto* p = dynamic_cast<const charts::CBiasIndex*>(&t)) return {&p->Bias1(), &p->Bias2(), &p->Bias3()};
  if (auto* p = dynamic_cast<const charts::CPsyIndex*>(&t)) return {&p->Psy()};
  if (auto* p = dynamic_cast<const charts::CDmiIndex*>(&t)) return {&p->Pdi(), &p->Mdi(), &p->Adx(), &p->Adxr()};
  if (auto* p = dynamic_cast<const charts::CWrIndex*>(&t)) return {&p->Wr()};
  if (auto* p = dynamic_cast<const charts::CArbrIndex*>(&t)) return {&p->Ar(), &p->Br()};
  if (auto* p = dynamic_cast<const charts::CVrIndex*>(&t)) return {&p->Vr()};
  if (auto* p = dynamic_cast<const charts::CCrIndex*>(&t)) return {&p->Cr(), &p->Ma1(), &p->Ma2(), &p->Ma3()};
  if (auto* p = dynamic_cast<const charts::CObvIndex*>(&t)) return {&p->Obv()};
  return {};
}

// Each UTF-16 unit is cut to one char, which keeps the ASCII names used in traces readable.
std::string Narrow(const std::u16string& s) {
  return std::string(s.begin(), s.end());
}

// The first n values of a series; n must not exceed its length.
V Head(const CTechIndex::Series& s, int n) {
  return V(s.begin(), s.begin() + n);
}

// Only prices and volume are set; time and the other fields keep their defaults.
KLineBar Bar(int32_t open, int32_t high, int32_t low, int32_t close, int32_t volume = 0) {
  KLineBar b;
  b.open = open;
  b.high = high;
  b.low = low;
  b.close = close;
  b.volume = volume;
  return b;
}

// Each bar is flat at its close, and closes past the end of volumes get volume 0.
std::vector<KLineBar> Closes(const V& closes, const V& volumes = {}) {
  std::vector<KLineBar> v;
  for (size_t i = 0; i < closes.size(); ++i)
    v.push_back(Bar(closes[i], closes[i], closes[i], closes[i], i < volumes.size() ? volumes[i] : 0));
  return v;
}

// The reference values come from indicator_reference.py, which follows the
// indicator definitions independently of this code.
TEST(Indicators, MatchIndependentReferenceOverFortyBars) {
  const int n = static_cast<int>(std::size(kRefBars));
  for (const RefIndicator& ref : kRefIndicators) {
    std::unique_ptr<CTechIndex> t = charts::CreateTechIndex(ref.type);
    ASSERT_TRUE(t);
    SCOPED_TRACE(Narrow(t->GetName()));
    t->Compute(kRefBars, n);
    EXPECT_EQ(t->BarCount(), n);
    std::vector<const CTechIndex::Series*> series = SeriesOf(*t);
    ASSERT_EQ(series.size(), ref.series.size());
    for (size_t k = 0; k < series.size(); ++k) EXPECT_EQ(Head(*series[k], n), ref.series[k]) << "series " << k;
    EXPECT_EQ(t->MaxValue(), ref.maxValue);
    EXPECT_EQ(t->MinValue(), ref.minValue);
  }
}

// KDJ: the close of 105 lies midway between low 100 and high 110, and K, D and J all come out 50.
// When high equals low, the expected K is 0.
TEST(Indicators, WorkedExamples) {
  {
    SCOPED_TRACE("KDJ of one bar");
    charts::CKdjIndex t;
    KLineBar b = Bar(100, 110, 100, 105);
    t.Compute(&b, 1);
    EXPECT_EQ(t.K()[0], 50);
    EXPECT_EQ(t.D()[0], 50);
    EXPECT_EQ(t.J()[0], 50);
    b = Bar(100, 100, 100, 100);  // highest high equals lowest low
    t.Compute(&b, 1);
    EXPECT_EQ(t.K()[0], 0);
  }
  {
    SCOPED_TRACE("MACD of 100, 200");
    charts::CMacdIndex t;
    auto bars = Closes({100, 200});
    t.Compute(bars.data(), 2);
    EXPECT_EQ(Head(t.Diff(), 2), (V{0, 8}));
    EXPECT_EQ(Head(t.Dea(), 2), (V{0, 1}));
    // The expected Macd of 14 equals 2 × (Diff − Dea) = 2 × (8 − 1). The range is then symmetric,
    // ±14, and flat closes, with all values zero, get ±1.
    EXPECT_EQ(Head(t.Macd(), 2), (V{0, 14}));
    EXPECT_EQ(t.MaxValue(), 14);
    EXPECT_EQ(t.MinValue(), -14);
    bars = Closes({100, 100, 100});
    t.Compute(bars.data(), 3);
    EXPECT_EQ(t.MaxValue(), 1);
    EXPECT_EQ(t.MinValue(), -1);
  }
  {
    SCOPED_TRACE("RSI 6 of 1000, 1120, 1060");
    charts::CRsiIndex t;
    auto bars = Closes({1000, 1120, 1060});
    t.Compute(bars.data(), 3);
    // Bar 0 has no change and gives 0; bar 1 has only a rise and gives 100.
    EXPECT_EQ(Head(t.Rsi1(), 3), (V{0, 100, 61}));
  }
  {
    SCOPED_TRACE("PSY of thirteen rising closes");
    charts::CPsyIndex t;
    auto bars = Closes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    t.Compute(bars.data(), 13);
    // 11 rises in a 12-bar window is 91.67, truncated to 91.
    EXPECT_EQ(t.Psy()[11], 91);  // 11 of 12: bar 0 never rises
    EXPECT_EQ(t.Psy()[12], 100);
    EXPECT_EQ(t.Psy()[1], 8);  // partial window from bar 0: 1 / 12
  }
  {
    SCOPED_TRACE("W%R of one bar");
    charts::CWrIndex t;
    KLineBar b = Bar(100, 110, 100, 105);
    t.Compute(&b, 1);
    // W%R is measured down from the high: (110 − 105) / (110 − 100) gives −50, and a close at the
    // low gives −100.
    EXPECT_EQ(t.Wr()[0], -50);
    b = Bar(100, 110, 100, 100);
    t.Compute(&b, 1);
    EXPECT_EQ(t.Wr()[0], -100);
  }
  {
    SCOPED_TRACE("ARBR of one bar");
    charts::CArbrIndex t;
    KLineBar b = Bar(100, 110, 95, 105);
    t.Compute(&b, 1);
    // AR: (high − open) / (open − low) × 100 = 10 / 5 × 100 = 200.
    EXPECT_EQ(t.Ar()[0], 200);
    EXPECT_EQ(t.Br()[0], 50);
  }
  {
    SCOPED_TRACE("VR of one bar");
    charts::CVrIndex t;
    KLineBar b = Bar(100, 110, 95, 105, 500);
    t.Compute(&b, 1);
    EXPECT_EQ(t.Vr()[0], 0);
  }
  {
    SCOPED_TRACE("OBV");
    charts::CObvIndex t;
    auto bars = Closes({10, 11, 11, 9}, {5, 6, 7, 8});
    t.Compute(bars.data(), 4);
    // OBV starts at 0, adds 6 on the rise to 11, holds on the unchanged 11 and subtracts 8 on the
    // fall to 9, ending at −2.
    EXPECT_EQ(Head(t.Obv(), 4), (V{0, 6, 6, -2}));
  }
  {
    SCOPED_TRACE("BIAS zeros until each period");
    charts::CBiasIndex t;
    V closes;
    // Closes repeat every 7 bars, so a full window's average differs from its last close and the
    // first BIAS value after each period is nonzero.
    for (int i = 0; i < 30; ++i) closes.push_back(1000 + (i % 7) * 130);
    auto bars = Closes(closes);
    t.Compute(bars.data(), 30);
    const CTechIndex::Series* s[] = {&t.Bias1(), &t.Bias2(), &t.Bias3()};
    // With periods 6, 12 and 24, the first nonzero value falls at index period − 1, the first bar
    // with a full window.
    const int zeros[] = {5, 11, 23};
    for (int k = 0; k < 3; ++k) {
      for (int i = 0; i < zeros[k]; ++i) EXPECT_EQ((*s[k])[i], 0) << k << " " << i;
      EXPECT_NE((*s[k])[zeros[k]], 0) << k;
    }
  }
}

// 29 / 50 x 100 is 58 in single precision but 57.999... (57) in double; the
// cases tell a ratio computed at the wrong precision from the right one.
TEST(Indicators, RatiosTruncateAtTheirOwnPrecision) {
  struct Case {
    const char* what;
    int type;
    std::vector<KLineBar> bars;
    size_t series;
    int bar;
    int32_t expected;
  };
  // KDJ (29 − 0) / (50 − 0) and W%R (50 − 21) / 50 are both 29/50. AR and BR of the 129/100/50 bar
  // are 29/50 as well, which is 57 in double. The last case is 53/100 in single precision:
  // slightly under 0.53, so times 100 it truncates to 52.
  const Case cases[] = {
      {"KDJ raw value in single precision", 1, {Bar(10, 50, 0, 29)}, 0, 0, 58},
      {"W%R in single precision", 7, {Bar(10, 50, 0, 21)}, 0, 0, -58},
      {"AR in double precision", 8, {Bar(100, 129, 50, 100)}, 0, 0, 57},
      {"BR in double precision", 8, {Bar(100, 129, 50, 100)}, 1, 0, 57},
      {"VR in double precision", 9, {Bar(10, 10, 10, 10, 50), Bar(10, 11, 10, 11, 29)}, 0, 1, 57},
      {"single-precision 53 / 100 truncates to 52", 1, {Bar(10, 100, 0, 53)}, 0, 0, 52},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<CTechIndex> t = charts::CreateTechIndex(c.type);
    t->Compute(c.bars.data(), static_cast<int>(c.bars.size()));
    EXPECT_EQ((*SeriesOf(*t)[c.series])[c.bar], c.expected);
  }
}

// Each CR average must equal a plain moving average of CR over 5, 10 or 20 bars, read 3, 5 or 9
// bars earlier; bars before the shift are not checked.
TEST(Indicators, CrAveragesAreShiftedThreeFiveAndNineBars) {
  charts::CCrIndex t;
  t.Compute(kRefBars, 40);
  const int shifts[] = {3, 5, 9};
  const int periods[] = {5, 10, 20};
  const CTechIndex::Series* ma[] = {&t.Ma1(), &t.Ma2(), &t.Ma3()};
  for (int k = 0; k < 3; ++k) {
    V avg(40);
    CTechIndex::Ma(t.Cr().data(), 40, periods[k], avg.data());
    for (int i = shifts[k]; i < 40; ++i) EXPECT_EQ((*ma[k])[i], avg[i - shifts[k]]) << k << " " << i;
  }
}

TEST(Indicators, RangeRestartsOrPersistsByClass) {
  // A first history with large swings, then a quiet one.
  std::vector<KLineBar> wild, calm;
  for (int i = 0; i < 40; ++i) {
    int32_t c = 1000 + (i % 2 ? 400 : -400) + i * 3;
    wild.push_back(Bar(c - 50, c + 300, c - 300, c, 100000 + i * 5000));
    // The calm closes are 1000 or 1001; the bool (i % 3 == 0) adds 1 on every third bar.
    calm.push_back(Bar(1000, 1001, 999, 1000 + (i % 3 == 0), 10));
  }
  struct Case {
    int type;
    bool persists;
  };
  // Types 6 and 8 to 11 keep widening their range across Compute calls; the others start their
  // range over each time.
  const Case cases[] = {{1, false}, {2, false}, {3, false}, {4, false}, {5, false}, {6, true},
                        {7, false}, {8, true},  {9, true},  {10, true}, {11, true}};
  for (const Case& c : cases) {
    std::unique_ptr<CTechIndex> t = charts::CreateTechIndex(c.type);
    SCOPED_TRACE(Narrow(t->GetName()));
    t->Compute(wild.data(), 40);
    const int32_t wideMax = t->MaxValue(), wideMin = t->MinValue();
    std::unique_ptr<CTechIndex> fresh = charts::CreateTechIndex(c.type);
    fresh->Compute(calm.data(), 40);
    // If the calm data alone gave the same range as the wild data, restarting and persisting would
    // look alike, so the test stops here.
    ASSERT_TRUE(fresh->MaxValue() != wideMax || fresh->MinValue() != wideMin) << "inputs do not tell apart";
    t->Compute(calm.data(), 40);
    if (c.persists) {
      EXPECT_EQ(t->MaxValue(), std::max(wideMax, fresh->MaxValue()));
      EXPECT_EQ(t->MinValue(), std::min(wideMin, fresh->MinValue()));
    } else {
      EXPECT_EQ(t->MaxValue(), fresh->MaxValue());
      EXPECT_EQ(t->MinValue(), fresh->MinValue());
    }
  }
}

// A series whose values are all 0 gets min 0 and max 1, never a range of zero width.
TEST(Indicators, FlatSeriesGetARangeOfOne) {
  auto bars = Closes(V(20, 500));
  charts::CPsyIndex psy;  // every value 0, range restarted from +-99,999,999
  psy.Compute(bars.data(), 20);
  EXPECT_EQ(psy.MinValue(), 0);
  EXPECT_EQ(psy.MaxValue(), 1);
  charts::CWrIndex wr;
  wr.Compute(bars.data(), 20);
  EXPECT_EQ(wr.MinValue(), 0);
  EXPECT_EQ(wr.MaxValue(), 1);
}

TEST(Indicators, FactoryNamesAndSeriesCounts) {
  struct Case {
    int type;
    const char16_t* name;
    int seriesCount;
  };
  // VOL (type 0) and OBV (type 11) report zero series, although SeriesOf lists an Obv series for
  // OBV.
  const Case cases[] = {{0, u"VOL", 0},          {1, u"KDJ(9,3,3)", 3},      {2, u"MACD(12,26,9)", 3},
                        {3, u"RSI(6,12,24)", 3}, {4, u"BIAS(6,12,24)", 3},   {5, u"PSY(12)", 1},
                        {6, u"DMI(14,6)", 4},    {7, u"W%R(14)", 1},         {8, u"ARBR(26)", 2},
                        {9, u"VR(26)", 1},       {10, u"CR(26,5,10,20)", 4}, {11, u"OBV", 0}};
  for (const Case& c : cases) {
    std::unique_ptr<CTechIndex> t = charts::CreateTechIndex(c.type);
    ASSERT_TRUE(t) << c.type;
    EXPECT_EQ(t->GetName(), c.name);
    EXPECT_EQ(t->GetSeriesCount(), c.seriesCount);
  }
  EXPECT_FALSE(charts::CreateTechIndex(12));
  EXPECT_FALSE(charts::CreateTechIndex(-1));
}

TEST(Indicators, ResetKeepsSeriesAndOversizedInputKeepsNewestBars) {
  charts::CObvIndex t;
  auto bars = Closes({10, 11, 11, 9}, {5, 6, 7, 8});
  t.Compute(bars.data(), 4);
  // Reset sets the bar count to 0 but leaves the earlier series values readable.
  t.Reset();
  EXPECT_EQ(t.BarCount(), 0);
  EXPECT_EQ(Head(t.Obv(), 4), (V{0, 6, 6, -2}));

  // More than 128 bars: the newest 128 are used.
  V closes;
  // Of the 130 bars, the newest 128 are indices 2 to 129, with closes 102 to 229, each rising with
  // volume 1. OBV is 0 at the first kept bar and reaches 127 at the last.
  for (int i = 0; i < 130; ++i) closes.push_back(i < 2 ? 50 : 100 + i);
  auto many = Closes(closes, V(130, 1));
  t.Compute(many.data(), 130);
  EXPECT_EQ(t.BarCount(), 128);
  EXPECT_EQ(t.Obv()[0], 0);
  EXPECT_EQ(t.Obv()[127], 127);

  charts::CVolIndex vol;
  vol.Compute(many.data(), 130);
  EXPECT_EQ(vol.Bars()[0].close, 102);
  // A null bar pointer leaves no bars, whatever count is passed.
  t.Compute(nullptr, 5);
  EXPECT_EQ(t.BarCount(), 0);
}

}  // namespace
