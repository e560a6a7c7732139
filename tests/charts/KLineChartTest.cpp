#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "charts/BarTimeText.h"
#include "charts/KLineChart.h"
#include "charts/KdjIndex.h"
#include "charts/RsiIndex.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "platform/base/Time.h"
#include "platform/gfx/Image.h"

namespace {

using charts::CKLineChart;
using charts::KLineBar;
using platform::COLORREF;

constexpr COLORREF kBlack = 0x000000;

KLineBar Bar(uint32_t time, int32_t open, int32_t high, int32_t low, int32_t close, int32_t volume = 1000) {
  KLineBar b;
  b.time = time;
  b.open = open;
  b.high = high;
  b.low = low;
  b.close = close;
  b.volume = volume;
  b.openInterest = 20000;
  return b;
}

// 40 daily bars in a gentle up-and-down walk; every third bar rises, the
// next falls, the next closes where it opened.
std::vector<KLineBar> WalkBars(int n = 40) {
  std::vector<KLineBar> bars;
  int32_t price = 3000;
  for (int i = 0; i < n; ++i) {
    const uint32_t t = 3'900'000'000u + static_cast<uint32_t>(i) * 86400;
    switch (i % 3) {
      case 0:
        bars.push_back(Bar(t, price, price + 30, price - 10, price + 20));
        price += 20;
        break;
      case 1:
        bars.push_back(Bar(t, price, price + 15, price - 25, price - 12));
        price -= 12;
        break;
      default:
        bars.push_back(Bar(t, price, price + 8, price - 8, price));
        break;
    }
    bars.back().volume = 600 + (i * 137) % 900;
  }
  return bars;
}

session::CodeRecord Instrument() {
  session::CodeRecord code;
  code.SetName(platform::WideToMultiByte(platform::kCpGbk, u"沪铜1701"));
  code.SetPriceDecimals(0);
  return code;
}

// A chart with buffers and the walk stored, as the K-line dialog has it.
class Chart : public testing::Test {
 protected:
  void SetUp() override {
    chart_.SetCodeRecord(Instrument());
    chart_.CreateBuffers();
    chart_.SetSize(240, 268);
    bars_ = WalkBars();
    chart_.AppendBars(bars_.data(), bars_.size());
  }
  COLORREF Pixel(int x, int y) { return chart_.GetPicture().GetPixel(x, y); }
  // Left and right edges of the candle of stored bar i.
  std::pair<int, int> CandleEdges(int i) {
    const auto& l = chart_.Layout();
    const int k = i - (chart_.GetBarCount() - chart_.GetShownCount());
    const int left = static_cast<int>(static_cast<float>(k) * l.barWidth + static_cast<float>(l.bodyGap));
    return {left, static_cast<int>(static_cast<float>(left) + l.barWidth - static_cast<float>(l.bodyGap))};
  }
  CKLineChart chart_;
  std::vector<KLineBar> bars_;
};

TEST_F(Chart, DefaultLayoutAndIndicatorPane) {
  const charts::KLineLayout& l = chart_.Layout();
  EXPECT_EQ(l.rowHeight, 18);
  EXPECT_EQ(l.mainBottom, 190);
  EXPECT_EQ(l.priceUnit, 58);
  EXPECT_EQ(l.priceTop, 74);
  EXPECT_EQ(chart_.GetRect(), (platform::Rect{0, 0, 240, 268}));
  EXPECT_EQ(chart_.GetVisibleCount(), 32);
  EXPECT_EQ(chart_.GetShownCount(), 32);
  // The indicator got the chart's geometry: pane 58 high, caption band 191..209.
  chart_.SetIndicator(1);
  EXPECT_EQ(chart_.GetIndicator()->PaneHeight(), 58);
  EXPECT_EQ(chart_.GetIndicator()->CaptionBand(), (platform::Rect{0, 191, 179, 209}));
}

TEST_F(Chart, CandleColoursByDirection) {
  const int first = chart_.GetBarCount() - chart_.GetShownCount();
  for (int i = first; i < first + 6; ++i) {
    const KLineBar& b = bars_[i];
    auto [left, right] = CandleEdges(i);
    const int mid = (left + right) / 2;
    SCOPED_TRACE(i);
    if (b.close > b.open) {
      // Hollow red body: the outline is red, the inside stays black.
      EXPECT_EQ(Pixel(left, chart_.PriceToY(b.close)), 0x0000FFu);
      EXPECT_EQ(Pixel(left + 1, (chart_.PriceToY(b.close) + chart_.PriceToY(b.open)) / 2), kBlack);
      EXPECT_EQ(Pixel(mid, chart_.PriceToY(b.high) + 1), 0x0000FFu);
    } else if (b.close < b.open) {
      // Filled cyan body.
      EXPECT_EQ(Pixel(left + 1, (chart_.PriceToY(b.close) + chart_.PriceToY(b.open)) / 2), 0xFFFF00u);
      EXPECT_EQ(Pixel(mid, chart_.PriceToY(b.low) - 1), 0xFFFF00u);
    } else {
      // A white bar where open equals close.
      EXPECT_EQ(Pixel(left, chart_.PriceToY(b.open)), 0xFFFFFFu);
      EXPECT_EQ(Pixel(mid, chart_.PriceToY(b.high)), 0xFFFFFFu);
    }
  }
  // The candle gap: with 32 bars a one-pixel gap, with 128 none.
  EXPECT_EQ(chart_.Layout().bodyGap, 1);
  chart_.SetVisibleCount(128);
  EXPECT_EQ(chart_.Layout().barWidth, 1.40625f);
  EXPECT_EQ(chart_.Layout().bodyGap, 0);
}

// A rising body is the outline of its corners drawn as a closed chain of
// lines: every edge pixel, the inside left black; a body one pixel wide or
// one row high is solid; a body whose corners are all one point has no line
// and so draws nothing. Flat bars at the bottom and top set the range; the
// rising bar's shadows end on its body, so that only the body shows.
TEST_F(Chart, RisingBodiesAreTheOutlineOfTheirCorners) {
  const struct {
    const char* name;
    int visible;  // 32: wide bars; 128: two columns; 250: one column
    int32_t open, close;
  } cases[] = {
      {"wide", 32, 400000, 700000},         {"wide, one row", 32, 500000, 500001},
      {"two columns", 128, 400000, 700000}, {"two columns, one row", 128, 500000, 500001},
      {"one column", 250, 400000, 700000},  {"one point", 250, 500000, 500001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KLineBar> bars;
    for (int i = 0; i < 300; ++i) bars.push_back(Bar(static_cast<uint32_t>(i), 0, 0, 0, 0));
    bars[200] = Bar(200, 1160000, 1160000, 1160000, 1160000);
    bars[280] = Bar(280, c.open, c.close, c.open, c.close);
    chart_.ResetBars();
    chart_.SetVisibleCount(c.visible);
    chart_.AppendBars(bars.data(), bars.size());
    auto [left, right] = CandleEdges(chart_.GetBarCount() - 20);
    const int top = chart_.PriceToY(c.close), bottom = chart_.PriceToY(c.open);
    std::vector<std::string> expected, drawn;
    for (int y = top - 2; y <= bottom + 2; ++y) {
      std::string want, got;
      for (int x = left - 1; x <= right + 1; ++x) {
        const bool inBox = x >= left && x <= right && y >= top && y <= bottom;
        const bool edge = x == left || x == right || y == top || y == bottom;
        const bool onePoint = left == right && top == bottom;
        want += inBox && edge && !onePoint ? '#' : '.';
        got += Pixel(x, y) == CKLineChart::kRiseColour ? '#' : '.';
      }
      expected.push_back(want);
      drawn.push_back(got);
    }
    EXPECT_EQ(drawn, expected);
  }
}

TEST_F(Chart, PriceAxisMapsTheRangeOntoThePriceArea) {
  EXPECT_EQ(chart_.PriceToY(chart_.GetLowestLow()), 190);
  EXPECT_EQ(chart_.PriceToY(chart_.GetHighestHigh()), 74);

  // Wide ranges: the 32-bit product (v - low) x 116 used to overflow.
  struct Case {
    int32_t low, high;
  };
  const Case cases[] = {{0, 2000000000}, {-1000000000, 1000000000}, {2, 50000002}, {500, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.high);
    std::vector<KLineBar> wide = {Bar(1, c.low, c.low, c.low, c.low), Bar(2, c.high, c.high, c.high, c.high)};
    chart_.ResetBars();
    chart_.AppendBars(wide.data(), wide.size());
    EXPECT_EQ(chart_.PriceToY(c.low), 190);
    EXPECT_EQ(chart_.PriceToY(c.high), c.high == c.low ? 190 : 74);
    const int32_t mid = static_cast<int32_t>((static_cast<int64_t>(c.low) + c.high) / 2);
    if (c.high != c.low) {
      EXPECT_EQ(chart_.PriceToY(mid), 132);
    }
  }
}

TEST_F(Chart, HitZonesAndCursor) {
  struct Case {
    const char* what;
    int x, y;
    int result;
    uint16_t cursor;
  };
  // 40 bars, 32 shown: the first shown bar is 8; bars are 5.625 wide. The
  // quote panel's ask rows lie between 75 and 107.3, the bid rows between
  // 139.7 and 172.
  const Case cases[] = {
      {"left of the chart", -1, 100, 0, CKLineChart::kNoCursor},
      {"above the price area", 50, 73, 0, CKLineChart::kNoCursor},
      {"first shown bar", 1, 100, 0, 8},
      {"second bar", 6, 200, 0, 9},
      {"newest bar", 179, 150, 0, 39},
      {"ask rows", 200, 80, 2, CKLineChart::kNoCursor},
      {"bid rows", 230, 150, 1, CKLineChart::kNoCursor},
      // The panel's edges: x 180 to 239, ask y 76 to 107, bid y 140 to 171.
      {"ask, top left corner", 180, 76, 2, CKLineChart::kNoCursor},
      {"ask, bottom right corner", 239, 107, 2, CKLineChart::kNoCursor},
      {"bid, top left corner", 180, 140, 1, CKLineChart::kNoCursor},
      {"bid, bottom right corner", 239, 171, 1, CKLineChart::kNoCursor},
      {"panel's top line", 200, 75, 0, CKLineChart::kNoCursor},
      {"below the ask rows", 239, 108, 0, CKLineChart::kNoCursor},
      {"above the bid rows", 180, 139, 0, CKLineChart::kNoCursor},
      {"below the bid rows", 200, 172, 0, CKLineChart::kNoCursor},
      {"between ask and bid", 200, 120, 0, CKLineChart::kNoCursor},
      {"panel below the rows", 200, 250, 0, CKLineChart::kNoCursor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chart_.HitTest(c.x, c.y), c.result);
    EXPECT_EQ(chart_.GetCursor(), c.cursor);
  }
  // Right of the shown bars but left of the plot's edge: no bar there.
  std::vector<KLineBar> few = WalkBars(10);
  chart_.ResetBars();
  chart_.AppendBars(few.data(), few.size());
  EXPECT_EQ(chart_.HitTest(100, 100), 0);
  EXPECT_EQ(chart_.GetCursor(), CKLineChart::kNoCursor);
  EXPECT_EQ(chart_.HitTest(20, 100), 0);
  EXPECT_EQ(chart_.GetCursor(), 3);
}

TEST_F(Chart, CursorKeysStopAtTheShownBars) {
  struct Case {
    const char* what;
    uint16_t start;
    bool left;
    uint16_t expected;
  };
  // 40 stored, 32 shown: bars 8 to 39 are on screen.
  const Case cases[] = {
      {"left from none goes to the newest", CKLineChart::kNoCursor, true, 39},
      {"left moves one bar", 20, true, 19},
      {"left stops at the first shown bar", 8, true, 8},
      {"right moves one bar", 20, false, 21},
      {"right from the newest stays on it", 39, false, 39},
      {"right from none goes to the newest when bars are hidden", CKLineChart::kNoCursor, false, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Place the cursor with a tap on bar `start`, or clear it with a tap outside.
    if (c.start == CKLineChart::kNoCursor)
      chart_.HitTest(-1, 0);
    else
      chart_.HitTest(static_cast<int>((c.start - 8 + 0.5) * 5.625), 100);
    ASSERT_EQ(chart_.GetCursor(), c.start);
    if (c.left)
      chart_.CursorLeft();
    else
      chart_.CursorRight();
    EXPECT_EQ(chart_.GetCursor(), c.expected);
  }
  // All bars shown: right from none goes to the oldest bar.
  std::vector<KLineBar> few = WalkBars(10);
  chart_.ResetBars();
  chart_.AppendBars(few.data(), few.size());
  chart_.HitTest(-1, 0);
  chart_.CursorRight();
  EXPECT_EQ(chart_.GetCursor(), 0);
}

TEST_F(Chart, CursorLineStandsInsideTheCursorCandle) {
  platform::Rect line;
  chart_.HitTest(-1, 0);
  EXPECT_FALSE(chart_.GetCursorLine(line));
  for (uint16_t bar : {8, 9, 20, 39}) {
    SCOPED_TRACE(bar);
    chart_.HitTest(static_cast<int>((bar - 8 + 0.5) * 5.625), 100);
    ASSERT_EQ(chart_.GetCursor(), bar);
    ASSERT_TRUE(chart_.GetCursorLine(line));
    auto [left, right] = CandleEdges(bar);
    EXPECT_GE(line.left, left);
    EXPECT_LE(line.left, right);
    EXPECT_EQ(line.left, line.right);
    EXPECT_EQ(line.top, 74);
    EXPECT_EQ(line.bottom, 268);
  }
  chart_.HitTest(10, 100);  // bar 9: (1 + 0.5) x 5.625 + 0.5 = 8.94
  ASSERT_TRUE(chart_.GetCursorLine(line));
  EXPECT_EQ(line.left, 8);
}

TEST_F(Chart, AverageLinesDrawnSkippedAndToggled) {
  constexpr COLORREF kGreen = 0x00FF00;  // used by nothing else in the picture
  constexpr COLORREF kOrange = 0x0080FF;
  auto count = [&](COLORREF c) {
    int n = 0;
    for (int y = 74; y <= 190; ++y)
      for (int x = 0; x < 181; ++x) n += Pixel(x, y) == c;
    return n;
  };
  chart_.SetAverageSettings({{1, 1, kGreen}, {1, 0, kOrange}, {0, 5, kOrange}, {1, -4, kOrange}});
  chart_.Redraw();
  // Period 1 runs through the closes at each bar's left edge; the start point
  // is the first shown bar's close.
  EXPECT_EQ(Pixel(0, chart_.PriceToY(bars_[8].close)), kGreen);
  EXPECT_GT(count(kGreen), 100);
  // Disabled lines and periods below 1 draw nothing, but stay in the list.
  EXPECT_EQ(count(kOrange), 0);
  std::vector<charts::AverageLineSetting> list;
  chart_.GetAverageSettings(list);
  EXPECT_EQ(list.size(), 4u);

  // A line starts at the bar that completes its first period: period 20
  // over bars 8 to 39 on screen starts at bar 19 (x = 11 x 5.625 + 0.5), and
  // nothing lies on the price area's bottom edge.
  chart_.SetAverageSettings({{1, 20, kGreen}});
  chart_.Redraw();
  int leftmost = 1000;
  for (int y = 74; y <= 190; ++y)
    for (int x = 0; x < 181; ++x)
      if (Pixel(x, y) == kGreen) leftmost = std::min(leftmost, x);
  EXPECT_EQ(leftmost, 62);
  for (int x = 0; x < 181; ++x) EXPECT_NE(Pixel(x, 190), kGreen) << x;
  // A period longer than the stored bars has no average to draw.
  chart_.SetAverageSettings({{1, 200, kGreen}});
  chart_.Redraw();
  EXPECT_EQ(count(kGreen), 0);
  chart_.SetAverageSettings({{1, 200, kGreen}, {1, 2, kGreen}});

  chart_.ToggleAverageLines();
  EXPECT_FALSE(chart_.AreAverageLinesShown());
  EXPECT_EQ(count(kGreen), 0);
  chart_.ToggleAverageLines();
  EXPECT_GT(count(kGreen), 0);
}

TEST_F(Chart, AverageSettingsFileWrittenOnlyAfterAChange) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("charts_kline_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const platform::WString path = platform::Utf8ToWide((dir / "AverageSet.dat").string());
  ASSERT_TRUE(platform::WriteFileAtomic(path, std::string("\x01\x05\x00\x00\x00\xFF\x00\x00\x00", 9)));

  CKLineChart chart;
  chart.LoadAverageSettings(path);
  std::filesystem::remove(dir / "AverageSet.dat");
  chart.SaveAverageSettings(path);  // unchanged: the file is not even rewritten
  EXPECT_FALSE(std::filesystem::exists(dir / "AverageSet.dat"));

  std::vector<charts::AverageLineSetting> list;
  chart.GetAverageSettings(list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].period, 5);
  chart.SetAverageSettings(list);  // a replacement counts as a change even when equal
  chart.SaveAverageSettings(path);
  std::string bytes;
  ASSERT_TRUE(platform::ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, std::string("\x01\x05\x00\x00\x00\xFF\x00\x00\x00", 9));
  std::filesystem::remove_all(dir);
}

TEST_F(Chart, SetIndicatorKeepsTheCurrentObjectAndIgnoresUnknownTypes) {
  chart_.SetIndicator(3);
  charts::CTechIndex* rsi = chart_.GetIndicator();
  ASSERT_NE(dynamic_cast<charts::CRsiIndex*>(rsi), nullptr);
  EXPECT_EQ(rsi->BarCount(), 40);  // computed over the stored bars at once
  rsi->Reset();
  chart_.SetIndicator(3);
  EXPECT_EQ(chart_.GetIndicator(), rsi);
  EXPECT_EQ(rsi->BarCount(), 0);  // same object, same state
  chart_.SetIndicator(12);
  EXPECT_EQ(chart_.GetIndicator(), rsi);
  for (unsigned type = 0; type < 12; ++type) {
    chart_.SetIndicator(type);
    EXPECT_EQ(chart_.GetIndicatorType(), type);
    EXPECT_EQ(chart_.GetIndicator()->BarCount(), 40);
  }
}

// KDJ clears its caption band even for a cursor that shows no bar; RSI leaves
// it as it was.
TEST_F(Chart, CaptionBandWithoutACursorBar) {
  platform::DeviceContext* dc = chart_.GetMemDC();
  for (unsigned type : {1u, 3u}) {
    chart_.SetIndicator(type);
    const platform::Rect band = chart_.GetIndicator()->CaptionBand();
    dc->FillSolidRect(band, 0xFFFFFF);
    chart_.GetIndicator()->DrawValues(dc, CKLineChart::kNoCursor);
    EXPECT_EQ(Pixel(band.left + 5, band.top + 5), type == 1 ? kBlack : 0xFFFFFFu) << type;
    chart_.GetIndicator()->DrawValues(dc, 2);  // bar 2 is scrolled out of view
    EXPECT_EQ(Pixel(band.left + 5, band.top + 5), type == 1 ? kBlack : 0xFFFFFFu) << type;
  }
}

TEST_F(Chart, VolumeBarsScaleToTheLargestVisibleVolume) {
  std::vector<KLineBar> bars = WalkBars(4);
  bars[0].volume = 400000000;  // scaled in 64 bits: 58 x 400,000,000 overflows 32
  bars[1].volume = 200000000;
  chart_.ResetBars();
  chart_.AppendBars(bars.data(), bars.size());
  chart_.SetIndicator(0);
  auto [left0, right0] = CandleEdges(0);
  (void)right0;
  EXPECT_EQ(Pixel(left0, 268 - 58), 0x0000FFu);  // rising bar: red outline reaching the pane's top
  EXPECT_EQ(Pixel(left0, 268 - 62), kBlack);     // nothing above it (the pane's frame lies at 209..210)
  auto [left1, right1] = CandleEdges(1);
  EXPECT_EQ(Pixel((left1 + right1) / 2, 268 - 29 + 1), 0xFFFF00u);  // falling: cyan, half height
  EXPECT_EQ(Pixel((left1 + right1) / 2, 268 - 29 - 2), kBlack);
}

TEST_F(Chart, EmptyChartDrawsNoBarsAndShowsNoCursor) {
  CKLineChart chart;
  chart.CreateBuffers();
  chart.SetSize(240, 268);
  EXPECT_EQ(chart.HitTest(50, 100), 0);
  platform::Rect line;
  EXPECT_FALSE(chart.GetCursorLine(line));
  chart.CursorLeft();
  chart.CursorRight();
  for (int y = 75; y < 190; y += 3)
    for (int x = 2; x < 178; x += 3) {
      COLORREF c = chart.GetPicture().GetPixel(x, y);
      ASSERT_TRUE(c == kBlack || c == 0x000078u) << x << "," << y;  // black or the dashed grid
    }
  // The value row stays black.
  for (int x = 2; x < 238; x += 2) ASSERT_EQ(chart.GetPicture().GetPixel(x, 45), kBlack) << x;
}

TEST_F(Chart, QuotePushesOlderThanTheSnapshotAreDropped) {
  session::QuoteBody q;
  q.SetServerTime(1000);
  session::SetQuoteField(q, session::kColAsk, 3050);
  chart_.SetQuote(q);
  session::TickHead old;
  old.serverTime = 999;
  old.updates = {{session::kColAsk, 1}};
  chart_.ApplyQuotePush(old);
  EXPECT_EQ(session::GetQuoteField(session::kColAsk, chart_.GetQuote()), 3050);
  session::TickHead fresh;
  fresh.serverTime = 1000;
  fresh.updates = {{session::kColAsk, 3055}, {session::kColPanelReference, 7}, {session::kColBid, 3049}};
  chart_.ApplyQuotePush(fresh);
  EXPECT_EQ(session::GetQuoteField(session::kColAsk, chart_.GetQuote()), 3055);
  EXPECT_EQ(session::GetQuoteField(session::kColBid, chart_.GetQuote()), 3049);
  EXPECT_EQ(session::GetQuoteField(session::kColPanelReference, chart_.GetQuote()), 0);  // not pushed
}

TEST(KLineChartText, PeriodCaptionsAndCounts) {
  struct Case {
    int32_t kind, multiplier;
    const char16_t* caption;
  };
  const Case cases[] = {
      {2, 1, u"-分钟线-"}, {2, 15, u"-15分钟线-"}, {3, 1, u"-5分钟线-"}, {3, 6, u"-30分钟线-"}, {4, 1, u"-日线-"},
      {4, 3, u"-3日线-"},  {5, 1, u"-周线-"},      {6, 2, u"-2月线-"},   {7, 1, u"-年线-"},     {1, 1, u""},
      {9, 1, u""},
  };
  CKLineChart chart;
  for (const Case& c : cases) {
    chart.SetPeriod(c.kind, c.multiplier);
    EXPECT_EQ(chart.PeriodCaption(), c.caption) << c.kind << "x" << c.multiplier;
  }
  EXPECT_EQ(CKLineChart::FormatBarCount(99999), u"99999");
  EXPECT_EQ(CKLineChart::FormatBarCount(123456), u"123K");
  EXPECT_EQ(CKLineChart::FormatBarCount(100000), u"100K");
  EXPECT_EQ(CKLineChart::FormatBarCount(0), u"0");
}

// The cursor date reads the market's clock whatever the device's zone is.
TEST(KLineChartText, BarTimeInTheMarketClock) {
  struct Case {
    uint32_t serverTime;
    int32_t kind;
    const char16_t* text;
  };
  const Case cases[] = {
      {4006402500u, 4, u"2026-12-16"},  {4006402500u, 1, u"2026-12-16"},  {4006402500u, 6, u"2026-12-16"},
      {4006402500u, 2, u"12-16 09:35"}, {4006402500u, 3, u"12-16 09:35"}, {4006402500u, 7, u"2026年"},
      {4007923140u, 3, u"01-02 23:59"}, {4007923140u, 5, u"2027-01-02"},
  };
  for (int bias : {-480, 0, 300}) {
    platform::SetTimeZoneBiasForTests(bias);
    for (const Case& c : cases) EXPECT_EQ(charts::FormatBarTime(c.serverTime, c.kind), c.text) << bias << " " << c.kind;
  }
  platform::SetTimeZoneBiasForTests(std::nullopt);
}

// The cursor starts on the first bar; the drawing moves it to the newest
// only when more bars are stored than shown. A new period's first bars keep
// the cursor left over from the previous period when it is one of their
// bars, and put it on the newest when it is none (past them, or cleared).
// Either way the cursor line and the value row show the cursor's bar.
TEST_F(Chart, FirstBarsOfAnOpeningOrANewPeriodPlaceTheCursor) {
  struct Case {
    const char* what;
    bool opening;  // a chart just made, else after the 40 bars of a period
    int tapX;      // where the previous period was tapped; -1: nowhere
    size_t bars;
    int cursor;  // expected; -1: the newest bar
  };
  // At the tap x = 2 the previous period's cursor is its first shown bar, 8.
  const Case cases[] = {
      {"opening, fewer bars than fit", true, -1, 10, 0},
      {"opening, as many as fit", true, -1, 32, 0},
      {"opening, more bars than fit", true, -1, 40, -1},
      {"from the newest, fewer bars than fit", false, -1, 10, -1},
      {"from the first shown bar, fewer bars", false, 2, 14, 8},
      {"from the first shown bar, as few as it", false, 2, 8, -1},
      {"from no cursor, fewer bars", false, 300, 5, -1},
      {"from the newest, more bars than fit", false, -1, 40, -1},
  };
  const int r = chart_.Layout().rowHeight;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKLineChart chart;
    chart.SetCodeRecord(Instrument());
    chart.CreateBuffers();
    chart.SetSize(240, 268);
    if (!c.opening) {
      chart.AppendBars(bars_.data(), bars_.size());
      ASSERT_EQ(chart.GetCursor(), 39);
      if (c.tapX >= 0) chart.HitTest(c.tapX, 100);
      chart.ResetBars();
      chart.SetPeriod(7, 1);
    }
    std::vector<KLineBar> next = WalkBars(static_cast<int>(c.bars));
    chart.AppendBars(next.data(), next.size());
    const int expected = c.cursor < 0 ? static_cast<int>(c.bars) - 1 : c.cursor;
    EXPECT_EQ(chart.GetCursor(), expected);
    platform::Rect line;
    ASSERT_TRUE(chart.GetCursorLine(line));
    const int first = chart.GetBarCount() - chart.GetShownCount();
    const auto& l = chart.Layout();
    EXPECT_EQ(line.left, static_cast<int>((expected - first + 0.5) * l.barWidth + 0.5 * l.bodyGap));
    // The value row as a tap on the expected bar draws it.
    const platform::Bitmap& shown = chart.GetPicture();
    std::vector<COLORREF> row;
    for (int y = 2 * r + 1; y < 3 * r; ++y)
      for (int x = 1; x < l.width - 1; ++x) row.push_back(shown.GetPixel(x, y));
    const int lit = static_cast<int>(std::count_if(row.begin(), row.end(), [](COLORREF p) { return p != kBlack; }));
    EXPECT_GT(lit, 100) << "the value row shows the bar";
    chart.HitTest(static_cast<int>((expected - first + 0.5) * l.barWidth), 100);
    size_t i = 0, differing = 0;
    for (int y = 2 * r + 1; y < 3 * r; ++y)
      for (int x = 1; x < l.width - 1; ++x) differing += shown.GetPixel(x, y) != row[i++];
    EXPECT_EQ(differing, 0u) << "the value row shows bar " << expected;
  }
}

// Long titles take the room the date leaves and a smaller font, so that
// they end before the clip at the date's edge instead of being cut there.
TEST_F(Chart, TitlesEndBeforeTheDate) {
  struct Case {
    int width, kind, multiplier;
    unsigned indicator;
  };
  const Case cases[] = {{240, 3, 3, 0}, {240, 4, 1, 2}, {240, 7, 1, 1}, {320, 3, 3, 2}};
  session::CodeRecord code = Instrument();
  code.SetName(platform::WideToMultiByte(platform::kCpGbk, u"沪铜0805"));
  chart_.SetCodeRecord(code);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.kind) + " " + std::to_string(c.indicator));
    chart_.SetSize(c.width, 268);
    chart_.SetPeriod(c.kind, c.multiplier);
    chart_.SetIndicator(c.indicator);
    chart_.Redraw();
    const int edge = chart_.DateLeft();
    EXPECT_GE(edge, c.width * 3 / 5);
    int last = -1;
    for (int y = 1; y < chart_.Layout().rowHeight - 1; ++y)
      for (int x = 1; x < edge; ++x)
        if (Pixel(x, y) != kBlack) last = std::max(last, x);
    EXPECT_GT(last, c.width / 3) << "the title is drawn";
    EXPECT_LT(last, edge - 1) << "the title reaches the clip: cut";
  }
}

// Caption values wider than their cells keep a gap between them and stop at
// the band's right edge.
TEST_F(Chart, WideCaptionValuesKeepAGapAndStayInTheBand) {
  session::CodeRecord code = Instrument();
  code.SetPriceDecimals(2);
  chart_.SetCodeRecord(code);
  // A steep fall from 70000.00: the MACD values read like
  // "diff=-1400.00", wider than a third of the band.
  std::vector<KLineBar> bars;
  for (int i = 0; i < 40; ++i) {
    const int32_t p = 7000000 - i * 20000;
    bars.push_back(Bar(3'900'000'000u + static_cast<uint32_t>(i) * 86400, p, p + 5000, p - 25000, p - 20000));
  }
  chart_.ResetBars();
  chart_.AppendBars(bars.data(), bars.size());
  chart_.SetIndicator(2);
  chart_.SetSize(240, 268);  // the indicator takes the new decimals with the layout
  chart_.HitTest(170, 100);
  const platform::Rect band = chart_.GetIndicator()->CaptionBand();
  // Each value's colour: white, yellow, magenta (antialiased edges keep the hue).
  auto series = [](COLORREF c) {
    const int red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
    if (red < 40) return -1;
    if (green > 40 && blue > 40 && std::abs(green - red) < 20 && std::abs(blue - red) < 20) return 0;
    if (green > 40 && blue < red / 3) return 1;
    if (blue > 40 && green < red / 3) return 2;
    return -1;
  };
  int minX[3] = {1000, 1000, 1000}, maxX[3] = {-1, -1, -1};
  for (int y = band.top; y < band.bottom; ++y)
    for (int x = 0; x < 182; ++x) {  // the quote panel's texts start further right
      const int s = series(Pixel(x, y));
      if (s < 0) continue;
      minX[s] = std::min(minX[s], x);
      maxX[s] = std::max(maxX[s], x);
    }
  for (int s = 0; s < 3; ++s) ASSERT_GE(maxX[s], 0) << "value " << s << " drawn";
  EXPECT_GT(maxX[0] - minX[0], 60) << "diff is wider than its cell";
  EXPECT_GE(minX[1] - maxX[0], 3) << "gap between diff and dea";
  EXPECT_GE(minX[2] - maxX[1], 3) << "gap between dea and macd";
  EXPECT_LT(maxX[2], band.right) << "macd is cut at the band's edge";
}

// A picture for people to look at: not compared, only written.
TEST_F(Chart, WritesPngForPeople) {
  chart_.SetAverageSettings({{1, 5, 0xFFFFFF}, {1, 10, 0x00FFFF}, {1, 20, 0xFF00FF}});
  session::QuoteBody q;
  q.SetServerTime(100);
  const std::pair<unsigned, int32_t> fields[] = {{16, 3051}, {17, 12}, {14, 3049}, {15, 30}, {9, 3050}, {6, 3020}};
  for (auto [id, v] : fields) session::SetQuoteField(q, id, v);
  chart_.SetQuote(q);
  for (unsigned type : {0u, 1u, 2u}) {
    chart_.SetIndicator(type);
    chart_.HitTest(100, 120);
    const std::string name = std::string(VQ_BINARY_DIR) + "/charts_kline_" + std::to_string(type) + ".png";
    std::string error;
    EXPECT_TRUE(platform::WritePng(platform::Utf8ToWide(name), chart_.GetPicture(), &error)) << error;
  }
}

}  // namespace
