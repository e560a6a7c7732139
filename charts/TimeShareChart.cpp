/*
 * Keeps up to 1200 minute records of one trading day and paints them, with a quote panel and an
 * information row for the cursor minute, into an off-screen picture. Attach creates the memory
 * context and two pictures: the background picture holds the frame, grid and labels, and each
 * Redraw copies it over the chart picture before drawing the lines, panel and cursor row on top.
 * AppendMinutes and ApplyQuotePush both store through StoreMinutes, which rescales with
 * ComputeScales so that X, PriceY, VolumeHeight and Column11Y share one price range, volume
 * maximum and column-11 span. Every drawing method returns at once while no memory context exists.
 */
#include "charts/TimeShareChart.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "charts/IntMath.h"
#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Time.h"
#include "session/TextHelpers.h"

namespace charts {

namespace {

constexpr unsigned kFormatVCenter = platform::DtVCenter;
constexpr unsigned kFormatCentred = platform::DtCenter | platform::DtVCenter;
constexpr unsigned kFormatRightVCenter = platform::DtRight | platform::DtVCenter;

// Saturates a 64-bit coordinate into the int range, so a huge product pins to a far edge instead
// of wrapping.
int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Widens each byte to one wide character, which suits only ASCII text such as clock digits.
platform::WString Ascii(const char* s) {
  std::string n = s;
  return platform::WString(n.begin(), n.end());
}

// minuteOfDay 570 gives "09:30"; %.2d pads each part to two digits.
platform::WString ClockText(unsigned minuteOfDay) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2d:%.2d", static_cast<int>(minuteOfDay / 60), static_cast<int>(minuteOfDay % 60));
  return Ascii(text);
}

}  // namespace

// Reads fixed offsets: three 32-bit unsigned fields at 0, 4 and 8, the signed price at 12, then
// three signed 16-bit offsets at 16, 18 and 20; p must reach kSize bytes.
MinuteRecord MinuteRecord::FromBytes(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  MinuteRecord r;
  r.time = platform::GetU32(b);
  r.volume = platform::GetU32(b + 4);
  r.column11 = platform::GetU32(b + 8);
  r.price = platform::GetI32(b + 12);
  r.averageOffset = platform::GetI16(b + 16);
  r.bidOffset = platform::GetI16(b + 18);
  r.askOffset = platform::GetI16(b + 20);
  return r;
}

// Writes the same offsets FromBytes reads, so a record survives the round trip.
void MinuteRecord::ToBytes(void* p) const {
  auto* b = static_cast<uint8_t*>(p);
  platform::PutU32(b, time);
  platform::PutU32(b + 4, volume);
  platform::PutU32(b + 8, column11);
  platform::PutI32(b + 12, price);
  platform::PutI16(b + 16, averageOffset);
  platform::PutI16(b + 18, bidOffset);
  platform::PutI16(b + 20, askOffset);
}

// With the default 240 by 268: axisHeight 16, plotBottom 250, rowHeight 17, unitHeight 64, baseY
// 122, panelRight 238, panelLeft 179, quarterWidth 44, infoColumnWidth 59. The price area spans
// one unit above and below baseY, the lowest unit holds volume and column 11, and the right
// quarter is the quote panel.
TimeShareLayout TimeShareLayout::Compute(int width, int height) {
  TimeShareLayout l;
  l.width = width;
  l.height = height;
  l.axisHeight = TruncToInt32(height * 0.06);
  l.plotBottom = height - l.axisHeight - 2;
  l.rowHeight = TruncToInt32((l.plotBottom - 4) * 0.07);
  l.unitHeight = TruncToInt32((l.plotBottom - 4) * 0.263);
  l.baseY = l.plotBottom - 2 * l.unitHeight;
  l.panelRight = width - 2;
  l.panelLeft = width - (width - 4) / 4 - 2;
  l.quarterWidth = (l.panelLeft - 2) / 4;
  l.infoColumnWidth = (width - 4) / 4;
  return l;
}

// All 1200 record slots exist from the start; count_ says how many hold data.
CTimeShareChart::CTimeShareChart() : layout_(TimeShareLayout::Compute(240, 268)), records_(kCapacity) {}

CTimeShareChart::~CTimeShareChart() = default;

// ---- surfaces and size ----

void CTimeShareChart::Attach() {
  memDc_ = std::make_unique<platform::DeviceContext>();
  // Sizes are kept at least 1 pixel so a zero-sized layout still creates pictures.
  chartPicture_.Create(std::max(layout_.width, 1), std::max(layout_.height, 1));
  backgroundPicture_.Create(std::max(layout_.width, 1), std::max(layout_.height, 1));
  memDc_->SelectBitmap(&chartPicture_);
  // DrawCursorInfo makes the value font again whenever the one held is not valid or has another
  // height.
  valueFont_ = platform::Font();
  DrawBackground();
  DrawLines();
}

void CTimeShareChart::Detach() {
  // The context goes before the pictures it selects; with it null, every draw and SetSize's
  // re-creation return early.
  memDc_.reset();
  chartPicture_ = platform::Bitmap();
  backgroundPicture_ = platform::Bitmap();
}

void CTimeShareChart::SetSize(int width, int height) {
  // The layout changes even while detached, so the next Attach uses the new size.
  layout_ = TimeShareLayout::Compute(width, height);
  if (!memDc_) return;
  // The chart picture is deselected before it is created again, then reselected.
  memDc_->SelectBitmap(nullptr);
  chartPicture_.Create(std::max(width, 1), std::max(height, 1));
  backgroundPicture_.Create(std::max(width, 1), std::max(height, 1));
  memDc_->SelectBitmap(&chartPicture_);
  DrawBackground();
  Redraw();
}

// Before Attach the times are not stored. Example: sessions 540–690 and 810–900 with the rest zero
// give 150 + 90 = 240 minutes; the largest end, 900, labels the axis's right end.
void CTimeShareChart::SetMarketTimes(const session::MarketTimeRecord& times) {
  if (!memDc_) return;
  times_ = times;
  int sum = 0;
  uint16_t last = 0;
  for (size_t i = 0; i < session::MarketTimeRecord::kSessions; ++i) {
    sum += static_cast<int>(times.SessionEnd(i)) - static_cast<int>(times.SessionStart(i));
    last = std::max(last, times.SessionEnd(i));
  }
  // A session across midnight subtracts: a sum below one minute would turn
  // the time axis round, so it counts like no sessions at all.
  tradingMinutes_ = sum < 1 ? kDefaultMinutes : std::min(sum, kCapacity);
  lastSessionEnd_ = last;
}

// ---- data ----

void CTimeShareChart::AppendMinutes(const MinuteRecord* records, int n) {
  // A null pointer or a count of zero or less changes nothing.
  if (n <= 0 || records == nullptr) return;
  StoreMinutes(records, n);
  Redraw();
}

void CTimeShareChart::StoreMinutes(const MinuteRecord* records, int n) {
  // A first new record of another day than the stored first record starts the day over; every
  // branch below needs at least one record.
  if (session::TruncateToDay(records[0].time) != session::TruncateToDay(records_[0].time)) count_ = 0;
  if (count_ + n <= kCapacity) {
    std::copy(records, records + n, records_.begin() + count_);
    count_ += n;
  } else if (n < kCapacity) {
    const int keep = kCapacity - n;
    std::copy(records_.begin() + (count_ - keep), records_.begin() + count_, records_.begin());
    std::copy(records, records + n, records_.begin() + keep);
    count_ = kCapacity;
  } else {
    // A batch of 1200 or more keeps only its newest 1200.
    std::copy(records + (n - kCapacity), records + n, records_.begin());
    count_ = kCapacity;
  }
  ComputeScales();
}

// priceRange_ is the largest distance of any price from basePrice_, at least 1: base 1000 with
// prices 990 and 1025 gives 25, so 1025 lands on the price area's top line.
void CTimeShareChart::ComputeScales() {
  int64_t range = 1;
  uint32_t c11Max = 1, c11Min = 10'000'000, volMax = 1;
  for (int i = 0; i < count_; ++i) {
    const MinuteRecord& r = records_[static_cast<size_t>(i)];
    const int64_t d = static_cast<int64_t>(r.price) - basePrice_;
    range = std::max(range, d < 0 ? -d : d);
    c11Max = std::max(c11Max, r.column11);
    c11Min = std::min(c11Min, r.column11);
    // Volumes are cumulative, so a bar is the rise over the previous minute; the first minute uses
    // its own total.
    const uint32_t step = i == 0 ? r.volume : r.volume - records_[static_cast<size_t>(i - 1)].volume;
    volMax = std::max(volMax, step);
  }
  priceRange_ = static_cast<int32_t>(std::min<int64_t>(range, std::numeric_limits<int32_t>::max()));
  // A flat column 11 is widened by one so Column11Y never divides by zero.
  if (c11Max == c11Min) c11Max = c11Min + 1;
  column11Max_ = c11Max;
  column11Min_ = c11Min;
  volumeMax_ = volMax;
}

void CTimeShareChart::SetQuote(const session::QuoteBody& body) {
  quote_ = body;
  // Marks that pushes may now build minutes from this quote.
  quoteFilled_ = true;
  DrawQuotePanel();
}

void CTimeShareChart::ApplyQuotePush(const session::TickHead& head) {
  // Server seconds to minute of day: 36,060 seconds gives 601.
  const int newMinute = static_cast<int>(head.serverTime / 60 % 1440);
  const int oldMinute = static_cast<int>(quote_.ServerTime() / 60 % 1440);
  // Minutes come only from a quote that a snapshot filled, and not while
  // the day's minutes are still to arrive: they would stand before them.
  bool synthesized = false;
  if (newMinute != oldMinute && quoteFilled_ && !minutesPending_) {
    // The minute just ended, as an index into the trading sessions.
    const int newIndex = session::GetSessionMinute(newMinute - 1, times_);
    const int lastIndex =
        count_ == 0 ? 0
                    : session::GetSessionMinute(
                          static_cast<int>(records_[static_cast<size_t>(count_ - 1)].time / 60 % 1440), times_);
    // Each session minute between the last record and the ended one gets a copy of one record
    // built from the quote as it stood before this push.
    if (lastIndex < newIndex) {
      const int64_t last = session::GetQuoteField(session::kColLast, quote_);
      const int64_t ask = session::GetQuoteField(session::kColAsk, quote_);
      const int64_t bid = session::GetQuoteField(session::kColBid, quote_);
      MinuteRecord r;
      r.time = head.serverTime - 60;
      r.volume = static_cast<uint32_t>(session::GetQuoteField(session::kColVolume, quote_));
      r.column11 = static_cast<uint32_t>(session::GetQuoteField(11, quote_));
      r.price = static_cast<int32_t>(last);
      // Example: last 100, ask 102, bid 98 gives an average offset of 300 / 3 - 100 = 0 and bid
      // and ask offsets of 2.
      r.averageOffset = static_cast<int16_t>((last + ask + bid) / 3 - last);
      r.bidOffset = static_cast<int16_t>(last - bid);
      r.askOffset = static_cast<int16_t>(ask - last);
      // All copies share one time, a minute before the push, and at most 1200 are made.
      const std::vector<MinuteRecord> closed(static_cast<size_t>(std::min(newIndex - lastIndex, kCapacity)), r);
      StoreMinutes(closed.data(), static_cast<int>(closed.size()));
      synthesized = true;
    }
  }
  // Only now does the push change the quote, after the closed minutes took the old values.
  quote_.SetServerTime(head.serverTime);
  for (const session::FieldUpdate& u : head.updates) session::SetQuoteField(quote_, u.columnId, u.value);
  // New minutes redraw everything, the panel with the pushed values
  // included; otherwise only the panel changes.
  if (synthesized)
    Redraw();
  else
    DrawQuotePanel();
}

// ---- coordinates ----

int CTimeShareChart::X(int i) const {
  // The four quarters start at x = 2: with quarterWidth 44 and 240 minutes, minute 120 gives 120 *
  // 176 / 240 + 2 = 90.
  return Clamp32(static_cast<int64_t>(i) * 4 * layout_.quarterWidth / tradingMinutes_ + 2);
}

int CTimeShareChart::PriceY(int32_t price) const {
  // The base price sits on baseY and a price priceRange_ above it one unit higher; larger prices
  // get smaller y.
  return Clamp32(layout_.baseY - (static_cast<int64_t>(price) - basePrice_) * layout_.unitHeight / priceRange_);
}

int CTimeShareChart::VolumeHeight(int i) const {
  const uint32_t prev = i == 0 ? 0 : records_[static_cast<size_t>(i - 1)].volume;
  const uint32_t step = records_[static_cast<size_t>(i)].volume - prev;
  // The largest minute step, volumeMax_, is one unit tall.
  return Clamp32(static_cast<int64_t>(step) * layout_.unitHeight / volumeMax_);
}

int CTimeShareChart::Column11Y(uint32_t value) const {
  const uint32_t above = value - column11Min_;
  const uint32_t span = column11Max_ - column11Min_;
  // Unsigned differences: the minimum lands on plotBottom and the maximum one unit above it.
  return Clamp32(layout_.plotBottom - static_cast<int64_t>(above) * layout_.unitHeight / span);
}

// ---- drawing ----

platform::Font CTimeShareChart::MakeFont(int height, const char16_t* face) const {
  // Weight 700 is bold.
  return platform::Font::Create({face, height, 700});
}

void CTimeShareChart::Redraw() {
  if (!memDc_) return;
  {
    // The temporary context on the background picture ends with this block, before the layers are
    // drawn over the copy.
    platform::DeviceContext bg(&backgroundPicture_);
    memDc_->BitBlt(0, 0, layout_.width, layout_.height, bg, 0, 0);
  }
  DrawLines();
  DrawQuotePanel();
  DrawCursorInfo();
}

// The labels are never taller than their room: sideways the rows are lower
// than the labels' usual 12 pixels, and the text would be cut.
int CTimeShareChart::NameFontHeight(const TimeShareLayout& l) {
  // The room between the frame and the first separator line.
  return std::min(std::max(12, TruncToInt32(l.rowHeight * 0.85)), l.rowHeight - 1);
}

platform::Rect CTimeShareChart::NameRect(const TimeShareLayout& l) {
  // The left half of the top row, inside the frame.
  return {2, 2, l.panelRight / 2, l.rowHeight + 2};
}

int CTimeShareChart::TitleFontHeight(const TimeShareLayout& l) {
  // The room between the row's two separator lines.
  return std::min(std::max(12, TruncToInt32(l.rowHeight * 0.8)), l.rowHeight - 1);
}

platform::Rect CTimeShareChart::TitleCell(const TimeShareLayout& l, int j) {
  // Cell j, 0 to 3, of the second row; with the default layout cell 1 spans x 61 to 120 and y 20
  // to 36.
  return {2 + j * l.infoColumnWidth, l.rowHeight + 3, 2 + (j + 1) * l.infoColumnWidth, 2 * l.rowHeight + 2};
}

int CTimeShareChart::PanelLabelFontHeight(const TimeShareLayout& l) {
  // The value row below a label starts on the label's last line.
  return std::min(std::max(12, TruncToInt32(l.rowHeight * 0.8)), l.unitHeight / 4 - 1);
}

platform::Rect CTimeShareChart::PanelLabelRect(const TimeShareLayout& l, int k) {
  // Labels step half a unit down from the price area's top, each a quarter unit tall: label 0
  // covers y 59 to 75 by default.
  const int top = l.baseY - l.unitHeight + 1 + k * (l.unitHeight / 2);
  return {l.panelLeft + 2, top, l.panelRight, top + l.unitHeight / 4};
}

void CTimeShareChart::DrawBackground() {
  if (!memDc_) return;
  const TimeShareLayout& l = layout_;
  const int plotRight = 4 * l.quarterWidth + 2;
  const int priceTop = l.baseY - l.unitHeight;
  // Draws through its own context into the background picture; the result shows only after Redraw
  // copies it.
  platform::DeviceContext dc(&backgroundPicture_);
  dc.FillSolidRect({0, 0, l.width, l.height}, kBackColour);
  auto line = [&dc](int x0, int y0, int x1, int y1) {
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
  };

  dc.SelectPen(platform::Pen::Solid(2, kFrameColour));
  const platform::Point frame[] = {{2, 2}, {l.panelRight, 2}, {l.panelRight, l.plotBottom}, {2, l.plotBottom}, {2, 2}};
  dc.Polyline(frame);
  line(2, 3 * l.rowHeight + 2, l.panelRight, 3 * l.rowHeight + 2);
  line(2, l.baseY, plotRight, l.baseY);
  line(2, l.baseY + l.unitHeight, plotRight, l.baseY + l.unitHeight);
  line(2, l.plotBottom - l.unitHeight, plotRight, l.plotBottom - l.unitHeight);
  line(2, priceTop, l.panelRight, priceTop);
  // Quarter verticals at i * quarterWidth + 2; the fourth is the plot's right edge.
  for (int i = 1; i <= 4; ++i) line(i * l.quarterWidth + 2, l.plotBottom, i * l.quarterWidth + 2, priceTop);

  dc.SelectPen(platform::Pen::Solid(1, kFrameColour));
  line(2, l.rowHeight + 2, l.panelRight, l.rowHeight + 2);
  line(2, 2 * (l.rowHeight + 1), l.panelRight, 2 * (l.rowHeight + 1));
  for (int i = 1; i <= 3; ++i)
    line(i * l.infoColumnWidth + 2, l.rowHeight + 2, i * l.infoColumnWidth + 2, 3 * l.rowHeight + 2);
  // Five lines split each unit into sixths, above and below baseY and in the volume area.
  for (int i = 1; i <= 5; ++i) {
    const int d = l.unitHeight * i / 6;
    line(2, l.baseY + d, plotRight, l.baseY + d);
    line(2, l.baseY - d, plotRight, l.baseY - d);
    line(2, l.plotBottom - d, plotRight, l.plotBottom - d);
  }
  for (int i = 1; i <= 4; ++i) {
    const int x = TruncToInt32((i - 0.5) * l.quarterWidth + 2.0);
    line(x, l.plotBottom, x, priceTop);
  }
  // The quote panel's left edge.
  line(l.panelLeft, l.plotBottom, l.panelLeft, priceTop);

  // Texts opaque on black.
  dc.SetBkMode(platform::BkMode::Opaque);
  dc.SetBkColor(kBackColour);
  dc.SetTextColor(kLineColour);
  // A stroke that reaches past its cell keeps its pixel on the frame or a
  // separator line instead of losing it; the rows are black already.
  dc.SetBkMode(platform::BkMode::Transparent);
  dc.SelectFont(MakeFont(NameFontHeight(l), u"Arial"));
  // The instrument's name is converted from the ANSI code page.
  dc.DrawText(platform::MultiByteToWide(platform::kCpAnsi, code_.Name()), NameRect(l),
              kFormatVCenter | platform::DtNoClip);
  dc.SelectFont(MakeFont(TitleFontHeight(l), u"Arial"));
  for (int j = 0; j < 4; ++j) dc.DrawText(kTitles[j], TitleCell(l, j), kFormatCentred | platform::DtNoClip);
  dc.SetBkMode(platform::BkMode::Opaque);

  dc.SetTextColor(kAverageColour);
  dc.SelectFont(MakeFont(PanelLabelFontHeight(l), u"Arial"));
  for (int k = 0; k < 6; ++k) dc.DrawText(kPanelLabels[k], PanelLabelRect(l, k), platform::DtLeft | platform::DtTop);

  dc.SetTextColor(kLineColour);
  dc.SelectFont(MakeFont(TruncToInt32(l.axisHeight * 0.75), u"Arial"));
  // The first session's start labels the left end, lastSessionEnd_ the right end under the last
  // quarter.
  dc.DrawText(ClockText(times_.SessionStart(0)), platform::Rect{0, l.plotBottom + 1, l.quarterWidth, l.height},
              kFormatVCenter);
  dc.DrawText(ClockText(lastSessionEnd_), platform::Rect{3 * l.quarterWidth, l.plotBottom + 1, l.panelLeft, l.height},
              kFormatRightVCenter);
}

void CTimeShareChart::DrawLines() {
  if (!memDc_ || count_ == 0) return;
  platform::DeviceContext& dc = *memDc_;
  // Minutes go left to right; those right of the picture (more minutes than
  // the day has) draw nothing, so the lines end at the first of them.
  const int right = dc.GetClipBox().right;
  size_t n = static_cast<size_t>(count_);
  std::vector<int> xs;
  xs.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    xs.push_back(X(static_cast<int>(i)));
    // Cut after the first minute at or past the clip box's right edge; with a zero-width plot
    // every minute maps to x = 2 and nothing is cut.
    if (layout_.quarterWidth > 0 && tradingMinutes_ > 0 && xs.back() >= right) n = i + 1;
  }
  std::vector<platform::Point> points(n);
  const platform::Pen old = dc.SelectPen(platform::Pen::Solid(1, kLineColour));
  for (size_t i = 0; i < n; ++i) points[i] = {xs[i], PriceY(records_[i].price)};
  dc.Polyline(points);
  if (showAverage_) {
    dc.SelectPen(platform::Pen::Solid(1, kAverageColour));
    for (size_t i = 0; i < n; ++i) points[i] = {xs[i], PriceY(Add32(records_[i].price, records_[i].averageOffset))};
    dc.Polyline(points);
  }
  // Bars of minutes that share a pixel column cover each other: the
  // tallest one draws them all.
  dc.SelectPen(platform::Pen::Solid(1, kAverageColour));
  // Consecutive minutes with the same x form one run; the loop jumps to the run's end. With 1200
  // minutes over 176 pixels several minutes share each column.
  for (size_t i = 0; i < n;) {
    int tallest = VolumeHeight(static_cast<int>(i));
    size_t j = i + 1;
    for (; j < n && xs[j] == xs[i]; ++j) {
      // Bars run the same way (the sign of unitHeight): the longest covers.
      const int h = VolumeHeight(static_cast<int>(j));
      if (std::abs(static_cast<int64_t>(h)) > std::abs(static_cast<int64_t>(tallest))) tallest = h;
    }
    dc.MoveTo(xs[i], layout_.plotBottom);
    dc.LineTo(xs[i], Clamp32(static_cast<int64_t>(layout_.plotBottom) - tallest));
    i = j;
  }
  dc.SelectPen(platform::Pen::Solid(1, kLineColour));
  for (size_t i = 0; i < n; ++i) points[i] = {xs[i], Column11Y(records_[i].column11)};
  dc.Polyline(points);
  // The pen selected before drawing is restored.
  dc.SelectPen(old);
}

void CTimeShareChart::DrawQuotePanel() {
  if (!memDc_) return;
  platform::DeviceContext& dc = *memDc_;
  const TimeShareLayout& l = layout_;
  static const unsigned kColumns[] = {session::kColAsk,       session::kColAskVolume, session::kColBid,
                                      session::kColBidVolume, session::kColLast,      session::kColChange};
  const int q = l.unitHeight / 4;
  // Field 41 is the reference FormatQuoteField compares against; it also chooses each row's
  // colour.
  const int32_t reference = quote_.FieldAt(41);
  dc.SetBkMode(platform::BkMode::Opaque);
  dc.SetBkColor(kBackColour);
  for (int k = 0; k < 6; ++k) {
    // Value row k starts a quarter unit below label k, so the two alternate down the panel.
    const int top = l.baseY - l.unitHeight + q + 2 * k * q;
    const platform::Rect row{l.panelLeft + 1, top, l.panelRight - 2, top + q};
    // Each row is cleared first so a shorter value leaves no old digits behind.
    dc.FillSolidRect(row, kBackColour);
    session::ColorRef colour = kLineColour;
    const platform::WString text = session::FormatQuoteField(kColumns[k], session::GetQuoteField(kColumns[k], quote_),
                                                             reference, code_.PriceDecimals(), colour);
    dc.SetTextColor(colour);
    dc.DrawText(text, row, platform::DtRight);
  }
}

void CTimeShareChart::DrawCursorInfo() {
  if (!memDc_) return;
  platform::DeviceContext& dc = *memDc_;
  const TimeShareLayout& l = layout_;
  const int w = l.infoColumnWidth;
  for (int j = 0; j < 4; ++j)
    dc.FillSolidRect({3 + j * w, 2 * l.rowHeight + 3, w + 1 + j * w, 3 * l.rowHeight + 1}, kBackColour);
  if (cursor_ < 0 || cursor_ >= count_) return;
  // Made once per height: the same font each time.
  const int height = std::max(12, TruncToInt32(l.rowHeight * 0.75));
  if (!valueFont_.IsValid() || valueFontHeight_ != height) {
    valueFont_ = MakeFont(height, u"华文宋体");
    valueFontHeight_ = height;
  }
  dc.SelectFont(valueFont_);
  dc.SetBkMode(platform::BkMode::Opaque);
  dc.SetBkColor(kBackColour);
  dc.SetTextColor(kLineColour);
  const MinuteRecord& r = records_[static_cast<size_t>(cursor_)];
  // The clock text of a minute needs the device's time zone, which costs
  // system calls: made again only for another minute.
  if (cursorClockTime_ != r.time || cursorClockText_.empty()) {
    int64_t deviceTime = 0;
    session::FromServerTime(deviceTime, r.time, times_.ZoneHours());
    const platform::LocalTime t = platform::UtcToLocal(deviceTime);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%.2d:%.2d", t.hour, t.minute);
    cursorClockText_ = Ascii(clock);
    cursorClockTime_ = r.time;
  }
  session::ColorRef unused = 0;
  // Time, price, change from basePrice_ and average price; the colours the formatter picks are
  // discarded, so every cell stays white.
  const platform::WString cells[4] = {
      cursorClockText_,
      session::FormatQuoteCell(session::kColLast, r.price, 0, code_, unused),
      session::FormatQuoteCell(session::kColChange, Sub32(r.price, basePrice_), 0, code_, unused),
      session::FormatQuoteCell(session::kColLast, Add32(r.price, r.averageOffset), 0, code_, unused),
  };
  for (int j = 0; j < 4; ++j)
    dc.DrawText(cells[j], platform::Rect{3 + j * w, 2 * l.rowHeight + 3, w + 1 + j * w, 3 * l.rowHeight + 1},
                kFormatCentred);
}

// ---- user actions ----

void CTimeShareChart::ToggleAverageLine() {
  // Flips the flag that DrawLines reads.
  showAverage_ = showAverage_ ? 0 : 1;
  Redraw();
}

void CTimeShareChart::CursorLeft() {
  --cursor_;
  // Kept within 0..count_ - 1; with no records DrawCursorInfo only clears the cells.
  if (cursor_ < 0)
    cursor_ = 0;
  else if (cursor_ > count_ - 1)
    cursor_ = count_ - 1;
  DrawCursorInfo();
}

void CTimeShareChart::CursorRight() {
  ++cursor_;
  if (cursor_ < 0)
    cursor_ = 0;
  else if (cursor_ > count_ - 1)
    cursor_ = count_ - 1;
  DrawCursorInfo();
}

int CTimeShareChart::HitTest(int x, int y) {
  const TimeShareLayout& l = layout_;
  const int top = l.baseY - l.unitHeight + 1;
  const int b = l.unitHeight;
  // Default layout: x strictly between 179 and 238, ask for y 60 to 90, bid for y 124 to 154.
  if (l.panelLeft < x && x < l.panelRight) {
    if (top < y && y < top + b / 2) return kHitAsk;
    if (top + b < y && static_cast<double>(y) < 1.5 * b + top) return kHitBid;
  }
  if (l.quarterWidth == 0) return kHitNone;
  // The inverse of X: x = 90 with 240 minutes gives 88 * 240 / 176 = 120. Positions past the last
  // record are kept, and DrawCursorInfo then shows no values.
  cursor_ = Clamp32(static_cast<int64_t>(x - 2) * tradingMinutes_ / (4 * l.quarterWidth));
  DrawCursorInfo();
  return kHitNone;
}

bool CTimeShareChart::GetCursorLine(platform::Rect& out) const {
  if (cursor_ < 0 || cursor_ >= count_) return false;
  // The same mapping as X in float: cursor 120 of 240 gives x 90.
  const float q = static_cast<float>(cursor_ * 4 * layout_.quarterWidth) / static_cast<float>(tradingMinutes_);
  const int x = TruncToInt32(static_cast<double>(q) + 2.0);
  // Spans from the price area's top to the plot's bottom.
  out = {x, layout_.baseY - layout_.unitHeight, x, layout_.plotBottom};
  return true;
}

}  // namespace charts
