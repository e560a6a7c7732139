// Chart text in its colours: every line of text of the K-line and the
// time-share chart, upright and sideways, carries the text's own colour on
// most of its lit pixels. Small text blended below a pixel's width would
// show only dim shades of it (a blue value at #A00000, white as grey).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "charts/KLineChart.h"
#include "charts/TechIndex.h"
#include "charts/TimeShareChart.h"
#include "platform/base/CodePage.h"
#include "session/QuoteRecord.h"

namespace {

using platform::COLORREF;
using platform::Rect;

// A line of text: where it is drawn, the colours its texts are drawn in,
// and the colours of what else may show there (background, frame, grid).
struct TextLine {
  std::string name;
  Rect rect;
  std::vector<COLORREF> inks;
};

struct Share {
  int lit = 0;
  int full = 0;
};

Share Measure(const platform::Bitmap& picture, const TextLine& line, const std::vector<COLORREF>& structure) {
  Share s;
  const Rect r = line.rect.Intersect({0, 0, picture.Width(), picture.Height()});
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const COLORREF c = picture.GetPixel(x, y);
      if (std::find(structure.begin(), structure.end(), c) != structure.end()) continue;
      ++s.lit;
      if (std::find(line.inks.begin(), line.inks.end(), c) != line.inks.end()) ++s.full;
    }
  return s;
}

// Every line has text, and at least 40 % of its lit pixels in full colour.
void ExpectFullColour(const platform::Bitmap& picture, const std::vector<TextLine>& lines,
                      const std::vector<COLORREF>& structure) {
  for (const TextLine& line : lines) {
    const Share s = Measure(picture, line, structure);
    EXPECT_GT(s.lit, 0) << line.name << ": no text";
    EXPECT_GE(s.full * 100, s.lit * 40) << line.name << ": " << s.full << " of " << s.lit
                                        << " lit pixels in the text's colour";
  }
}

const std::vector<COLORREF> kQuoteColours = {session::kColorRise, session::kColorFall, session::kColorUnchanged,
                                             session::kColorPlain};

session::CodeRecord Instrument(const char16_t* name, int decimals) {
  session::CodeRecord code;
  code.SetName(platform::WideToMultiByte(platform::kCpGbk, name));
  code.SetPriceDecimals(static_cast<uint8_t>(decimals));
  return code;
}

// A snapshot with every panel value set, rising against its reference.
session::QuoteBody Snapshot() {
  session::QuoteBody q;
  const std::pair<unsigned, int32_t> fields[] = {
      {session::kColLast, 305012},    {session::kColAsk, 305020},      {session::kColBid, 304998},
      {session::kColAskVolume, 1234}, {session::kColBidVolume, 56789}, {session::kColPanelReference, 300000}};
  for (auto [id, v] : fields) session::SetQuoteField(q, id, v);
  return q;
}

struct Screen {
  int width, height;
  const char* name;
};
// The charts' sizes on an upright and a sideways screen.
constexpr Screen kScreens[] = {{240, 268, "upright"}, {320, 188, "sideways"}};

// A K-line chart as its dialog draws it: minute bars (or another period
// kind), an indicator and a quote.
void DrawKLine(charts::CKLineChart& chart, const Screen& screen, int32_t periodKind) {
  chart.SetCodeRecord(Instrument(u"沪铜1701", 2));
  chart.CreateBuffers();
  chart.SetSize(screen.width, screen.height);
  chart.SetPeriod(periodKind, 1);
  std::vector<charts::KLineBar> bars;
  for (int i = 0; i < 40; ++i) {
    charts::KLineBar b;
    b.time = 3'900'000'000u + static_cast<uint32_t>(i) * 60;
    b.open = 305000 + 37 * i;
    b.high = b.open + 480;
    b.low = b.open - 350;
    b.close = b.open + (i % 2 ? 120 : -90);
    b.volume = 41234 + i;
    b.openInterest = 201234;
    bars.push_back(b);
  }
  chart.AppendBars(bars.data(), bars.size());
  chart.SetIndicator(1);
  chart.SetQuote(Snapshot());
  chart.DrawBackground();
  chart.Redraw();
}

TEST(ChartText, KLineLinesAreInTheirFullColours) {
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    charts::CKLineChart chart;
    DrawKLine(chart, screen, 2);  // minutes: the date shows a clock time
    const charts::KLineLayout& l = chart.Layout();
    const int w = l.width, r = l.rowHeight;
    std::vector<TextLine> lines = {
        {"title", {1, 1, chart.DateLeft(), r - 1}, {0xFFFFFF}},
        {"date", {chart.DateLeft(), 1, w - 1, r - 1}, {0xFFFFFF}},
        {"bar labels", {0, r, w, 2 * r}, {0xFFFFFF}},
        {"bar values", {0, 2 * r, w, 3 * r}, {charts::CKLineChart::kValueColour}},
        {"indicator values",
         chart.GetIndicator()->CaptionBand(),
         {std::begin(charts::CTechIndex::kSeriesColours), std::end(charts::CTechIndex::kSeriesColours)}},
    };
    // The quote panel: a label line, then its value line under it.
    const auto row = [&](double top) { return static_cast<int>(top); };
    int labelTop = row(l.priceTop + 1);
    int valueTop = row(l.priceTop + static_cast<double>(l.panelRow));
    for (int i = 0; i < 6; ++i) {
      const std::string n = std::to_string(i);
      lines.push_back({"panel label " + n,
                       {l.panelX, labelTop, w, row(labelTop + static_cast<double>(l.panelRow))},
                       {charts::CKLineChart::kValueColour}});
      lines.push_back({"panel value " + n,
                       {l.panelX + 1, valueTop, w - 2, row(valueTop + static_cast<double>(l.panelRow))},
                       kQuoteColours});
      labelTop = row(labelTop + 2.0 * l.panelRow);
      valueTop = row(valueTop + 2.0 * l.panelRow);
    }
    ExpectFullColour(chart.GetPicture(), lines,
                     {0x000000, charts::CKLineChart::kFrameColour, charts::CKLineChart::kGridColour});
  }
}

// The title row's texts keep a line of black between themselves and its
// frame: the title's first glyph keeps its left column, its tops stay off the
// frame sideways, and the date's last digit is whole, a column short of the
// frame, for every form of the date.
TEST(ChartText, KLineTitleRowKeepsItsTextsOffTheFrame) {
  for (const Screen& screen : kScreens) {
    for (const int32_t kind : {2, 4, 7}) {  // "12-18 14:59", "2026-12-18", "2026年"
      SCOPED_TRACE(std::string(screen.name) + " period kind " + std::to_string(kind));
      charts::CKLineChart chart;
      DrawKLine(chart, screen, kind);
      const platform::Bitmap& p = chart.GetPicture();
      const int w = chart.Layout().width, r = chart.Layout().rowHeight, dateLeft = chart.DateLeft();
      ASSERT_EQ(p.GetPixel(0, r / 2), charts::CKLineChart::kFrameColour);
      ASSERT_EQ(p.GetPixel(w - 1, r / 2), charts::CKLineChart::kFrameColour);
      int titleInk = 0, dateInk = 0;
      for (int y = 1; y < r - 1; ++y) {
        EXPECT_EQ(p.GetPixel(1, y), 0x000000u) << "title at the left frame, row " << y;
        EXPECT_EQ(p.GetPixel(w - 2, y), 0x000000u) << "date at the right frame, row " << y;
        for (int x = 2; x < w - 2; ++x) (x < dateLeft ? titleInk : dateInk) += p.GetPixel(x, y) != 0;
      }
      for (int x = 1; x < dateLeft; ++x)
        EXPECT_EQ(p.GetPixel(x, 1), 0x000000u) << "title under the frame, column " << x;
      EXPECT_GT(titleInk, 0);
      EXPECT_GT(dateInk, 0);
    }
  }
}

TEST(ChartText, TimeShareLinesAreInTheirFullColours) {
  using charts::CTimeShareChart;
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    CTimeShareChart chart;
    chart.SetSize(screen.width, screen.height);
    chart.Attach();
    session::CodeRecord code = Instrument(u"沪金", 2);
    chart.SetCodeRecord(code);
    session::MarketTimeRecord times;
    times.SetSession(0, 540, 615);
    times.SetSession(1, 630, 690);
    times.SetSession(2, 810, 900);
    times.SetZoneHours(8);
    chart.SetMarketTimes(times);
    session::QuoteBody q = Snapshot();
    q.SetServerTime(3'900'000'000u / 86400u * 86400u + 600 * 60);
    chart.SetQuote(q);
    std::vector<charts::MinuteRecord> records;
    for (int i = 0; i < 40; ++i) {
      charts::MinuteRecord m;
      m.time = 3'900'000'000u / 86400u * 86400u + static_cast<uint32_t>(540 + i) * 60;
      m.price = 300000 + 41 * i;
      m.volume = 100u * static_cast<uint32_t>(i + 1);
      m.column11 = 100;
      m.averageOffset = -50;
      records.push_back(m);
    }
    chart.SetBasePrice(300000);
    chart.AppendMinutes(records.data(), static_cast<int>(records.size()));
    chart.DrawBackground();
    chart.Redraw();
    chart.CursorLeft();

    const charts::TimeShareLayout& l = chart.Layout();
    const int r = l.rowHeight, q4 = l.unitHeight / 4;
    std::vector<TextLine> lines = {
        {"name", CTimeShareChart::NameRect(l), {CTimeShareChart::kLineColour}},
        {"titles", {2, r + 3, 2 + 4 * l.infoColumnWidth, 2 * r + 2}, {CTimeShareChart::kLineColour}},
        {"cursor values", {3, 2 * r + 3, 1 + 4 * l.infoColumnWidth, 3 * r + 1}, {CTimeShareChart::kLineColour}},
        {"axis start", {0, l.plotBottom + 1, l.quarterWidth, l.height}, {CTimeShareChart::kLineColour}},
        {"axis end", {3 * l.quarterWidth, l.plotBottom + 1, l.panelLeft, l.height}, {CTimeShareChart::kLineColour}},
    };
    for (int k = 0; k < 6; ++k) {
      const std::string n = std::to_string(k);
      lines.push_back({"panel label " + n, CTimeShareChart::PanelLabelRect(l, k), {CTimeShareChart::kAverageColour}});
      const int top = l.baseY - l.unitHeight + q4 + 2 * k * q4;
      lines.push_back({"panel value " + n, {l.panelLeft + 1, top, l.panelRight - 2, top + q4}, kQuoteColours});
    }
    ExpectFullColour(chart.Picture(), lines, {CTimeShareChart::kBackColour, CTimeShareChart::kFrameColour});
  }
}

}  // namespace
