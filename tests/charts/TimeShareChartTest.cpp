// The time-share chart without a window: layout, time axis, minute buffer,
// minute synthesis from pushes, scales, taps and keys, and probes of the
// drawn picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "charts/TimeShareChart.h"
#include "platform/base/CodePage.h"
#include "platform/gfx/Image.h"

namespace {

using charts::CTimeShareChart;
using charts::MinuteRecord;

constexpr uint32_t kDay = 3'900'000'000u / 86400u * 86400u;  // a day's start in server time

uint32_t At(int minuteOfDay, int second = 0) {
  return kDay + static_cast<uint32_t>(minuteOfDay) * 60u + static_cast<uint32_t>(second);
}

session::MarketTimeRecord Times(std::vector<std::pair<uint16_t, uint16_t>> sessions) {
  session::MarketTimeRecord t;
  for (size_t i = 0; i < sessions.size(); ++i) t.SetSession(i, sessions[i].first, sessions[i].second);
  t.SetZoneHours(8);
  return t;
}

// 09:00-10:15, 10:30-11:30, 13:30-15:00: 225 minutes.
const std::vector<std::pair<uint16_t, uint16_t>> kThreeSessions = {{540, 615}, {630, 690}, {810, 900}};

MinuteRecord Minute(uint32_t time, int32_t price, uint32_t volume = 0, uint32_t column11 = 100) {
  MinuteRecord r;
  r.time = time;
  r.price = price;
  r.volume = volume;
  r.column11 = column11;
  return r;
}

session::TickHead Push(uint32_t time, std::vector<session::FieldUpdate> updates = {}) {
  session::TickHead h;
  h.serverTime = time;
  h.updates = std::move(updates);
  h.updateCount = static_cast<uint8_t>(h.updates.size());
  return h;
}

class TimeShare : public ::testing::Test {
 protected:
  void SetUp() override {
    session::CodeRecord code;
    code.SetName(platform::WideToMultiByte(platform::kCpGbk, u"沪金"));
    code.SetTradeCode("au0812");
    code.SetPriceDecimals(0);
    chart_.SetSize(240, 268);
    chart_.Attach();
    chart_.SetCodeRecord(code);
    chart_.SetMarketTimes(Times(kThreeSessions));
  }
  // The snapshot the pushes continue: last 3000, ask 3002, bid 2998.
  void Snapshot(uint32_t time) {
    session::QuoteBody q;
    q.SetServerTime(time);
    const std::pair<unsigned, int32_t> fields[] = {{9, 3000}, {16, 3002}, {14, 2998}, {10, 500}, {11, 70}};
    for (auto [id, v] : fields) session::SetQuoteField(q, id, v);
    chart_.SetQuote(q);
  }
  platform::COLORREF Pixel(int x, int y) const { return chart_.Picture().GetPixel(x, y); }
  // Rising prices from 3000 with a steady volume step; the average 5 below.
  void FillRising(int n) {
    std::vector<MinuteRecord> records;
    for (int i = 0; i < n; ++i) {
      MinuteRecord r = Minute(At(540 + i), 3000 + 4 * i, 100u * static_cast<uint32_t>(i + 1));
      r.averageOffset = -5;
      records.push_back(r);
    }
    chart_.SetBasePrice(3000);
    chart_.AppendMinutes(records.data(), n);
  }

  CTimeShareChart chart_;
};

TEST(TimeShareLayout, FollowsThePictureSize) {
  struct Case {
    int w, h;
    int axis, plotBottom, row, unit, baseY, panelLeft, panelRight, quarter, info;
  } const cases[] = {
      {240, 268, 16, 250, 17, 64, 122, 179, 238, 44, 59},
      {320, 188, 11, 175, 11, 44, 87, 239, 318, 59, 79},
  };
  for (const Case& c : cases) {
    const charts::TimeShareLayout l = charts::TimeShareLayout::Compute(c.w, c.h);
    EXPECT_EQ(l.axisHeight, c.axis) << c.w;
    EXPECT_EQ(l.plotBottom, c.plotBottom) << c.w;
    EXPECT_EQ(l.rowHeight, c.row) << c.w;
    EXPECT_EQ(l.unitHeight, c.unit) << c.w;
    EXPECT_EQ(l.baseY, c.baseY) << c.w;
    EXPECT_EQ(l.panelLeft, c.panelLeft) << c.w;
    EXPECT_EQ(l.panelRight, c.panelRight) << c.w;
    EXPECT_EQ(l.quarterWidth, c.quarter) << c.w;
    EXPECT_EQ(l.infoColumnWidth, c.info) << c.w;
  }
}

TEST(TimeShareAxis, TradingMinutesFromTheSessions) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, uint16_t>> sessions;
    int minutes;
    uint16_t lastEnd;
  } const cases[] = {
      {"three sessions", kThreeSessions, 225, 900},
      {"two sessions", {{555, 690}, {780, 915}}, 270, 915},
      {"no sessions", {}, 225, 0},
      {"more than 1,200", {{0, 700}, {700, 1400}}, 1200, 1400},
      // 21:00 to 02:30 subtracts: the axis would run backwards.
      {"across midnight", {{1260, 150}}, 225, 150},
      {"after an empty one", {{540, 600}, {600, 600}, {630, 690}}, 120, 690},
  };
  for (const Case& c : cases) {
    CTimeShareChart chart;
    chart.Attach();
    chart.SetMarketTimes(Times(c.sessions));
    EXPECT_EQ(chart.TradingMinutes(), c.minutes) << c.name;
    EXPECT_EQ(chart.LastSessionEnd(), c.lastEnd) << c.name;
  }
  // Before the pictures exist the times are not taken.
  CTimeShareChart unattached;
  unattached.SetMarketTimes(Times({{555, 690}, {780, 915}}));
  EXPECT_EQ(unattached.TradingMinutes(), 225);
}

TEST_F(TimeShare, AppendingKeepsTheDayAndTheNewestMinutes) {
  std::vector<MinuteRecord> day(1300);
  for (int i = 0; i < 1300; ++i) day[static_cast<size_t>(i)] = Minute(At(0) + static_cast<uint32_t>(i), i);

  chart_.AppendMinutes(day.data(), 10);
  chart_.AppendMinutes(day.data() + 10, 5);  // the same day: appended
  ASSERT_EQ(chart_.Count(), 15);
  EXPECT_EQ(chart_.Records()[14], day[14]);

  // Nothing for an empty append.
  chart_.AppendMinutes(day.data(), 0);
  EXPECT_EQ(chart_.Count(), 15);

  // Another day restarts the buffer.
  const MinuteRecord next = Minute(At(1440 + 540), 7);
  chart_.AppendMinutes(&next, 1);
  ASSERT_EQ(chart_.Count(), 1);
  EXPECT_EQ(chart_.Records()[0], next);

  // 1,300 into an empty chart: records 100 to 1,299.
  CTimeShareChart empty;
  empty.AppendMinutes(day.data(), 1300);
  ASSERT_EQ(empty.Count(), 1200);
  EXPECT_EQ(empty.Records()[0], day[100]);
  EXPECT_EQ(empty.Records()[1199], day[1299]);

  // Overfull: the newest stored ones move to the front, the new ones follow.
  CTimeShareChart full;
  full.AppendMinutes(day.data(), 1000);
  full.AppendMinutes(day.data() + 1000, 300);
  ASSERT_EQ(full.Count(), 1200);
  EXPECT_EQ(full.Records()[0], day[100]);
  EXPECT_EQ(full.Records()[899], day[999]);
  EXPECT_EQ(full.Records()[900], day[1000]);
  EXPECT_EQ(full.Records()[1199], day[1299]);
}

TEST_F(TimeShare, ScalesStartOverWithEveryAppend) {
  // All column-11 values equal: the line lies on the plot's bottom.
  std::vector<MinuteRecord> flat = {Minute(At(540), 3010, 40, 555), Minute(At(541), 2990, 50, 555),
                                    Minute(At(542), 3000, 55, 555)};
  chart_.SetBasePrice(3000);
  chart_.AppendMinutes(flat.data(), 3);
  EXPECT_EQ(chart_.Column11Min(), 555u);
  EXPECT_EQ(chart_.Column11Max(), 556u);
  EXPECT_EQ(chart_.Column11Y(555), chart_.Layout().plotBottom);
  // The first record's volume counts as its own step.
  EXPECT_EQ(chart_.VolumeMax(), 40u);
  EXPECT_EQ(chart_.PriceRange(), 10);

  // Values past 10,000,000 keep that as the lowest column-11 value.
  const MinuteRecord big = Minute(At(543), 3000, 55, 20'000'000);
  CTimeShareChart other;
  other.AppendMinutes(&big, 1);
  EXPECT_EQ(other.Column11Min(), 10'000'000u);
  EXPECT_EQ(other.Column11Max(), 20'000'000u);
}

TEST_F(TimeShare, CoordinatesOfValuesThatOverflow32Bits) {
  // Prices two billion apart from the base, volumes and column 11 near the
  // 32-bit limit: the products are taken in 64 bits.
  std::vector<MinuteRecord> records = {Minute(At(540), 2'000'000'000, 0, 0),
                                       Minute(At(541), -2'000'000'000, 4'000'000'000u, 4'000'000'000u)};
  chart_.SetBasePrice(0);
  chart_.AppendMinutes(records.data(), 2);
  const charts::TimeShareLayout& l = chart_.Layout();
  EXPECT_EQ(chart_.PriceRange(), 2'000'000'000);
  EXPECT_EQ(chart_.PriceY(2'000'000'000), l.baseY - l.unitHeight);
  EXPECT_EQ(chart_.PriceY(-2'000'000'000), l.baseY + l.unitHeight);
  EXPECT_EQ(chart_.VolumeHeight(1), l.unitHeight);
  EXPECT_EQ(chart_.Column11Y(4'000'000'000u), l.plotBottom - l.unitHeight);

  // A difference beyond 32 bits caps the range.
  CTimeShareChart wide;
  wide.SetBasePrice(-2'000'000'000);
  wide.AppendMinutes(records.data(), 1);
  EXPECT_EQ(wide.PriceRange(), INT32_MAX);
  EXPECT_EQ(wide.PriceY(-2'000'000'000), wide.Layout().baseY);

  // Ordinary values stay where 32 bits put them.
  CTimeShareChart plain;
  const MinuteRecord small[] = {Minute(At(540), 3010, 30, 10), Minute(At(541), 2995, 90, 20)};
  plain.SetBasePrice(3000);
  plain.AppendMinutes(small, 2);
  const charts::TimeShareLayout& p = plain.Layout();
  EXPECT_EQ(plain.PriceY(2995), p.baseY - (2995 - 3000) * p.unitHeight / 10);
  EXPECT_EQ(plain.VolumeHeight(1), 60 * p.unitHeight / 60);
  EXPECT_EQ(plain.X(100), 100 * 4 * p.quarterWidth / 225 + 2);
}

TEST_F(TimeShare, PushesInLaterMinutesCloseTheMinutesBetween) {
  // The last record lies at 10:00, session minute 60.
  struct Case {
    const char* name;
    int lastMinute;  // of the day
    int pushMinute;  // of the day
    bool snapshot;
    int appended;
  } const cases[] = {
      {"same minute", 600, 600, true, 0},
      {"next minute", 600, 601, true, 0},
      {"two later", 600, 602, true, 1},
      {"three later", 600, 603, true, 2},
      {"previous minute in the break", 615, 625, true, 0},
      {"no snapshot yet", 600, 603, false, 0},
  };
  for (const Case& c : cases) {
    CTimeShareChart chart;
    chart.Attach();
    chart.SetMarketTimes(Times(kThreeSessions));
    const MinuteRecord last = Minute(At(c.lastMinute), 3100, 400, 60);
    chart.AppendMinutes(&last, 1);
    if (c.snapshot) {
      session::QuoteBody q;
      q.SetServerTime(At(c.lastMinute, 30));
      const std::pair<unsigned, int32_t> fields[] = {{9, 3000}, {16, 3002}, {14, 2998}, {10, 500}, {11, 70}};
      for (auto [id, v] : fields) session::SetQuoteField(q, id, v);
      chart.SetQuote(q);
    }
    const uint32_t pushTime = c.pushMinute == c.lastMinute ? At(c.pushMinute, 45) : At(c.pushMinute, 10);
    chart.ApplyQuotePush(Push(pushTime, {{9, 3050}}));
    ASSERT_EQ(chart.Count(), 1 + c.appended) << c.name;
    for (int i = 1; i <= c.appended; ++i) {
      const MinuteRecord& r = chart.Records()[i];
      // Built from the quote before the push, stamped a minute before it.
      EXPECT_EQ(r.time, pushTime - 60) << c.name;
      EXPECT_EQ(r.price, 3000) << c.name;
      EXPECT_EQ(r.volume, 500u) << c.name;
      EXPECT_EQ(r.column11, 70u) << c.name;
      EXPECT_EQ(r.averageOffset, 0) << c.name;
      EXPECT_EQ(r.bidOffset, 2) << c.name;
      EXPECT_EQ(r.askOffset, 2) << c.name;
    }
    // The push itself reaches the quote.
    EXPECT_EQ(session::GetQuoteField(9, chart.Quote()), 3050) << c.name;
    EXPECT_EQ(chart.Quote().ServerTime(), pushTime) << c.name;
  }
}

TEST_F(TimeShare, NoMinutesWhileTheDaysMinutesArePendingAndTheAverageIsTakenIn64Bits) {
  Snapshot(At(600, 30));
  chart_.SetMinutesPending(true);
  chart_.ApplyQuotePush(Push(At(610)));
  EXPECT_EQ(chart_.Count(), 0);
  chart_.SetMinutesPending(false);

  // Last, ask and bid near the 32-bit limit: their sum would wrap.
  session::QuoteBody q;
  q.SetServerTime(At(611, 5));
  for (unsigned id : {9u, 14u, 16u}) session::SetQuoteField(q, id, 2'000'000'000);
  chart_.SetQuote(q);
  const MinuteRecord last = Minute(At(611), 2'000'000'000);
  chart_.AppendMinutes(&last, 1);
  chart_.ApplyQuotePush(Push(At(613)));
  ASSERT_EQ(chart_.Count(), 2);
  EXPECT_EQ(chart_.Records()[1].averageOffset, 0);
}

TEST_F(TimeShare, TapsChooseAPanelRowOrMoveTheCursor) {
  FillRising(30);
  struct Case {
    int x, y, result, cursor;
  } const cases[] = {
      {180, 60, CTimeShareChart::kHitAsk, -2},    {237, 90, CTimeShareChart::kHitAsk, -2},
      {180, 124, CTimeShareChart::kHitBid, -2},   {237, 154, CTimeShareChart::kHitBid, -2},
      {179, 70, CTimeShareChart::kHitNone, 226},  {200, 59, CTimeShareChart::kHitNone, 253},
      {200, 100, CTimeShareChart::kHitNone, 253}, {30, 100, CTimeShareChart::kHitNone, 35},
      {10, 100, CTimeShareChart::kHitNone, 10},
  };
  for (const Case& c : cases) {
    const int before = chart_.Cursor();
    EXPECT_EQ(chart_.HitTest(c.x, c.y), c.result) << c.x << "," << c.y;
    EXPECT_EQ(chart_.Cursor(), c.cursor == -2 ? before : c.cursor) << c.x << "," << c.y;
  }
  // A cursor beyond the records shows empty cells and no line.
  chart_.HitTest(200, 100);
  platform::Rect line;
  EXPECT_FALSE(chart_.GetCursorLine(line));
  const charts::TimeShareLayout& l = chart_.Layout();
  for (int x = 3; x < 4 * l.infoColumnWidth; ++x)
    for (int y = 2 * l.rowHeight + 3; y < 3 * l.rowHeight + 1; ++y) ASSERT_NE(Pixel(x, y), 0xFFFFFFu) << x << "," << y;
  // Inside the records: the line at the minute and the values written.
  chart_.HitTest(10, 100);
  ASSERT_TRUE(chart_.GetCursorLine(line));
  EXPECT_EQ(line.left, static_cast<int>(10.0f * 4 * 44 / 225.0f + 2.0));
  EXPECT_EQ(line.top, l.baseY - l.unitHeight);
  EXPECT_EQ(line.bottom, l.plotBottom);
  int lit = 0;
  for (int x = 3; x < 4 * l.infoColumnWidth; ++x)
    for (int y = 2 * l.rowHeight + 3; y < 3 * l.rowHeight + 1; ++y) lit += Pixel(x, y) == 0xFFFFFFu;
  EXPECT_GT(lit, 20);
}

TEST_F(TimeShare, CursorKeysStayWithinTheRecords) {
  FillRising(5);
  chart_.CursorLeft();
  EXPECT_EQ(chart_.Cursor(), 0);
  for (int i = 0; i < 10; ++i) chart_.CursorRight();
  EXPECT_EQ(chart_.Cursor(), 4);
  chart_.CursorLeft();
  EXPECT_EQ(chart_.Cursor(), 3);

  CTimeShareChart none;
  none.Attach();
  none.CursorRight();
  EXPECT_EQ(none.Cursor(), -1);
  platform::Rect line;
  EXPECT_FALSE(none.GetCursorLine(line));
  none.CursorLeft();
  EXPECT_EQ(none.Cursor(), 0);
}

TEST_F(TimeShare, PictureShowsLinesBarsFrameAndSessionTimes) {
  // The background drawn again once the instrument and its times are set.
  chart_.DrawBackground();
  FillRising(30);
  const charts::TimeShareLayout& l = chart_.Layout();
  const MinuteRecord* r = chart_.Records();
  int white = 0, yellow = 0;
  for (int i = 5; i < 25; ++i) {
    white += Pixel(chart_.X(i), chart_.PriceY(r[i].price)) == CTimeShareChart::kLineColour;
    yellow += Pixel(chart_.X(i), chart_.PriceY(r[i].price + r[i].averageOffset)) == CTimeShareChart::kAverageColour;
  }
  EXPECT_GE(white, 12);
  EXPECT_GE(yellow, 18);
  // A volume bar: every step is 100, the largest one, so full height.
  EXPECT_EQ(chart_.VolumeHeight(10), l.unitHeight);
  EXPECT_EQ(Pixel(chart_.X(10), l.plotBottom - l.unitHeight / 2 + 1), CTimeShareChart::kAverageColour);
  // A grid line right of the records.
  EXPECT_EQ(Pixel(2 * l.quarterWidth + 2, l.baseY - l.unitHeight / 2 - 3), CTimeShareChart::kFrameColour);

  // The session times in the axis band: "09:00" and "15:00" differ from
  // the "00:00" of a chart without times.
  CTimeShareChart bare;
  bare.Attach();
  auto band = [&l](const platform::Bitmap& b, int left, int right) {
    std::vector<platform::COLORREF> px;
    for (int x = left; x < right; ++x)
      for (int y = l.plotBottom + 1; y < l.height; ++y) px.push_back(b.GetPixel(x, y));
    return px;
  };
  for (auto [left, right] : {std::pair{0, l.quarterWidth}, std::pair{3 * l.quarterWidth, l.panelLeft}}) {
    const auto shown = band(chart_.Picture(), left, right);
    EXPECT_NE(shown, band(bare.Picture(), left, right)) << left;
    EXPECT_NE(std::count(shown.begin(), shown.end(), CTimeShareChart::kLineColour), 0) << left;
  }

  // The toggle takes the average line away and brings it back.
  chart_.ToggleAverageLine();
  EXPECT_FALSE(chart_.AverageShown());
  yellow = 0;
  for (int i = 5; i < 25; ++i)
    yellow += Pixel(chart_.X(i), chart_.PriceY(r[i].price + r[i].averageOffset)) == CTimeShareChart::kAverageColour;
  EXPECT_EQ(yellow, 0);
  chart_.ToggleAverageLine();

  // For people.
  Snapshot(At(569, 30));
  chart_.HitTest(20, 100);
  std::string error;
  EXPECT_TRUE(platform::WritePng(platform::Utf8ToWide(std::string(VQ_BINARY_DIR) + "/charts_timeshare.png"),
                                 chart_.Picture(), &error))
      << error;
}

// The information row's titles and the panel's labels show whole, upright
// and sideways (where the rows are lower than the labels' usual 12 pixels):
// each lights as many pixels in the picture as it does drawn alone.
TEST(TimeShareLabels, ShowWholeInTheirRows) {
  auto lit = [](const platform::Bitmap& b, const platform::Rect& r, platform::COLORREF colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const platform::COLORREF c = b.GetPixel(x, y);
        // Text pixels keep their colour's hue over black: grey for white, no
        // blue for yellow.
        const int red = c & 0xFF, green = (c >> 8) & 0xFF, blue = (c >> 16) & 0xFF;
        if (colour == 0xFFFFFF)
          n += green > 0;  // white keeps its green also where it is blended into a red line
        else
          n += red > 0 && red == green && blue == 0;
      }
    return n;
  };
  auto alone = [&lit](const char16_t* text, int height, int width, unsigned format, platform::COLORREF colour) {
    platform::Bitmap b;
    b.Create(width, 4 * height);
    platform::DeviceContext dc(&b);
    dc.FillSolidRect({0, 0, width, 4 * height}, 0);
    dc.SetBkMode(platform::BkMode::Transparent);
    dc.SetTextColor(colour);
    dc.SelectFont(platform::Font::Create({u"Arial", height, 700}));
    const platform::Rect r{0, height, width, 3 * height};
    dc.DrawText(text, r, format);
    return lit(b, {0, 0, width, 4 * height}, colour);
  };
  for (auto [w, h] : {std::pair{240, 268}, std::pair{320, 188}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    CTimeShareChart chart;
    chart.SetSize(w, h);
    chart.Attach();
    session::QuoteBody q;
    q.SetServerTime(100);
    for (unsigned id : {16u, 17u, 14u, 15u, 9u}) session::SetQuoteField(q, id, 3000);
    chart.SetQuote(q);
    chart.Redraw();
    const charts::TimeShareLayout& l = chart.Layout();
    session::CodeRecord code;
    code.SetName(platform::WideToMultiByte(platform::kCpGbk, u"沪铜0805"));
    chart.SetCodeRecord(code);
    chart.DrawBackground();
    chart.Redraw();
    const platform::Rect name = CTimeShareChart::NameRect(l);
    // Where a stroke lies over the frame its blend may differ by a pixel; a
    // cut loses a whole row of the text.
    EXPECT_NEAR(lit(chart.Picture(), {name.left - 1, name.top - 1, name.right, name.bottom + 1}, 0xFFFFFF),
                alone(u"沪铜0805", CTimeShareChart::NameFontHeight(l), name.Width(), 4, 0xFFFFFF), 2)
        << "name";
    for (int j = 0; j < 4; ++j) {
      // A stroke may reach onto the separator lines around the cell, where
      // it keeps its green: the lines have none.
      const platform::Rect cell = CTimeShareChart::TitleCell(l, j);
      const platform::Rect around{cell.left, cell.top - 1, cell.right, cell.bottom + 1};
      EXPECT_EQ(lit(chart.Picture(), around, 0xFFFFFF),
                alone(CTimeShareChart::kTitles[j], CTimeShareChart::TitleFontHeight(l), cell.Width(), 5, 0xFFFFFF))
          << "title " << j;
    }
    for (int k = 0; k < 6; ++k) {
      const platform::Rect r = CTimeShareChart::PanelLabelRect(l, k);
      EXPECT_EQ(
          lit(chart.Picture(), r, 0x00FFFF),
          alone(CTimeShareChart::kPanelLabels[k], CTimeShareChart::PanelLabelFontHeight(l), r.Width(), 0, 0x00FFFF))
          << "panel label " << k;
    }
  }
}

}  // namespace
