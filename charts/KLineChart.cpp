#include "charts/KLineChart.h"

#include <algorithm>
#include <cstdio>

#include "charts/BarTimeText.h"
#include "charts/IntMath.h"
#include "charts/TechIndexFactory.h"
#include "platform/base/CodePage.h"

namespace charts {

namespace {

constexpr platform::COLORREF kBlack = 0x000000;
constexpr platform::COLORREF kWhite = 0xFFFFFF;
constexpr unsigned kCentred = platform::DtCenter | platform::DtVCenter | platform::DtSingleLine;
// Pixels between the title row's frame and its texts, so that no glyph
// touches the frame or is cut at the edge of the rectangle it is drawn in.
constexpr int kTextInset = 1;

platform::WString Ascii(const char* s) {
  std::string n = s;
  return platform::WString(n.begin(), n.end());
}

}  // namespace

CKLineChart::CKLineChart() {
  SetSize(240, 268);
  SetIndicator(0);
}

CKLineChart::~CKLineChart() = default;

// ---- buffers and size ----

void CKLineChart::CreateBuffers(const platform::DeviceContext*) {
  memDc_ = std::make_unique<platform::DeviceContext>();
  background_.Create(layout_.width, layout_.height);
  picture_.Create(layout_.width, layout_.height);
  memDc_->SelectBitmap(&picture_);
}

void CKLineChart::FreeBuffers() {
  memDc_.reset();
  background_ = platform::Bitmap();
  picture_ = platform::Bitmap();
}

void CKLineChart::SetSize(int width, int height) {
  layout_ = KLineLayout::Compute(width, height, layout_.visibleCount);
  if (indicator_) {
    indicator_->SetLayout(this);
    indicator_->Draw(memDc_.get());
  }
  if (memDc_) {
    background_.Create(width, height);
    picture_.Create(width, height);
    memDc_->SelectBitmap(&picture_);
    DrawBackground();
    Redraw();
  }
}

void CKLineChart::SetVisibleCount(int n) {
  if (n < 1) return;
  layout_.SetVisibleCount(n);
  if (indicator_) indicator_->SetVisibleCount(n);
  DrawBackground();
  Redraw();
}

uint16_t CKLineChart::GetShownCount() const {
  return static_cast<uint16_t>(std::min<int>(store_.BarCount(), layout_.visibleCount));
}

// ---- indicator ----

void CKLineChart::SetIndicator(unsigned type) {
  if ((type == indicatorType_ && indicator_) || type >= kTechIndexTypeCount) return;
  indicator_ = CreateTechIndex(static_cast<int>(type));
  indicatorType_ = type;
  indicator_->SetLayout(this);
  indicator_->Compute(store_.Bars(), store_.BarCount());
  Redraw();
}

// ---- bars ----

void CKLineChart::ResetBars() {
  store_.ResetBars();
  if (indicator_) indicator_->Reset();
}

void CKLineChart::AppendBars(const KLineBar* bars, size_t count) {
  // The cursor starts on the first bar (the drawing moves it to the newest
  // when more bars are stored than shown). A cursor left over from the
  // previous period that is no bar of the new one (past its bars, or none)
  // would show no values and no line: it goes to the newest bar.
  const bool firstOfPeriod = store_.BarCount() == 0;
  store_.AppendBars(bars, count);
  if (firstOfPeriod && store_.BarCount() > 0 && cursor_ >= store_.BarCount())
    cursor_ = static_cast<uint16_t>(store_.BarCount() - 1);
  if (indicator_) indicator_->Compute(store_.Bars(), store_.BarCount());
  Redraw();
}

// ---- moving averages ----

void CKLineChart::LoadAverageSettings(platform::WStringView path) {
  LoadAverageSettingsFile(path, averages_);
}

void CKLineChart::SaveAverageSettings(platform::WStringView path) {
  if (!averagesChanged_) return;
  SaveAverageSettingsFile(path, averages_);
}

void CKLineChart::SetAverageSettings(const std::vector<AverageLineSetting>& list) {
  averages_ = list;
  averagesChanged_ = true;
}

void CKLineChart::ToggleAverageLines() {
  showAverages_ = showAverages_ ? 0 : 1;
  Redraw();
}

int CKLineChart::CalcMovingAverage(int32_t* out, int32_t period) const {
  charts::CalcMovingAverage(store_.Bars(), store_.BarCount(), period, out);
  return store_.BarCount();
}

// ---- quote ----

void CKLineChart::SetQuote(const session::QuoteBody& body) {
  quote_ = body;
  DrawQuotePanel();
}

void CKLineChart::ApplyQuotePush(const session::TickHead& head) {
  if (head.serverTime < quote_.ServerTime()) return;
  quote_.SetServerTime(head.serverTime);
  for (const session::FieldUpdate& u : head.updates) session::SetQuoteField(quote_, u.columnId, u.value);
  DrawQuotePanel();
}

// ---- cursor and taps ----

void CKLineChart::CursorLeft() {
  const uint16_t count = store_.BarCount();
  const uint16_t first = static_cast<uint16_t>(count - GetShownCount());
  const uint16_t c = static_cast<uint16_t>(cursor_ - 1);
  if (c < first)
    cursor_ = first;
  else if (c > count)
    cursor_ = static_cast<uint16_t>(count - 1);
  else
    cursor_ = c;
  DrawCursorInfo();
  if (indicator_) indicator_->DrawValues(memDc_.get(), cursor_);
}

void CKLineChart::CursorRight() {
  const uint16_t count = store_.BarCount();
  const uint16_t first = static_cast<uint16_t>(count - GetShownCount());
  const uint16_t c = static_cast<uint16_t>(cursor_ + 1);
  cursor_ = (c < first || c >= count) ? static_cast<uint16_t>(count - 1) : c;
  DrawCursorInfo();
  if (indicator_) indicator_->DrawValues(memDc_.get(), cursor_);
}

int CKLineChart::HitTest(int x, int y) {
  const uint16_t shown = GetShownCount();
  const double g = layout_.priceTop + 1;
  const double f = layout_.panelRow;
  const double plot = layout_.plotWidth;
  if (x < 0 || y < layout_.priceTop) {
    cursor_ = kNoCursor;
  } else if (x > shown * static_cast<double>(layout_.barWidth) && x < plot) {
    cursor_ = kNoCursor;
  } else if (x >= plot && x < layout_.width) {
    cursor_ = kNoCursor;
    if (g < y && y < g + 2 * f) return kHitAsk;
    if (g + 4 * f < y && y < g + 6 * f) return kHitBid;
  } else {
    const int offset = TruncToInt32(static_cast<float>(x) / layout_.barWidth);
    cursor_ = static_cast<uint16_t>(store_.BarCount() - shown + offset);
  }
  DrawCursorInfo();
  if (indicator_) indicator_->DrawValues(memDc_.get(), cursor_);
  return kHitNone;
}

bool CKLineChart::GetCursorLine(platform::Rect& out) const {
  const int count = store_.BarCount();
  const int first = count - GetShownCount();
  if (count == 0 || cursor_ < first || cursor_ > count - 1) return false;
  const int x = TruncToInt32((cursor_ - first + 0.5) * static_cast<double>(layout_.barWidth) + 0.5 * layout_.bodyGap);
  out = {x, layout_.priceTop, x, layout_.height};
  return true;
}

// ---- geometry ----

platform::WString CKLineChart::PeriodCaption() const {
  const int m = store_.Multiplier();
  const char* unit = nullptr;
  int n = m;
  switch (store_.PeriodKind()) {
    case kPeriodMinute:
      unit = "\xE5\x88\x86\xE9\x92\x9F\xE7\xBA\xBF";
      break;  // 分钟线
    case kPeriodFiveMinutes:
      unit = "\xE5\x88\x86\xE9\x92\x9F\xE7\xBA\xBF";
      n = Mul32(5, m);  // always with its number, also for m = 1
      break;
    case kPeriodDay:
      unit = "\xE6\x97\xA5\xE7\xBA\xBF";
      break;  // 日线
    case kPeriodWeek:
      unit = "\xE5\x91\xA8\xE7\xBA\xBF";
      break;  // 周线
    case kPeriodMonth:
      unit = "\xE6\x9C\x88\xE7\xBA\xBF";
      break;  // 月线
    case kPeriodYear:
      unit = "\xE5\xB9\xB4\xE7\xBA\xBF";
      break;  // 年线
    default:
      return {};
  }
  char text[64];
  if (store_.PeriodKind() != kPeriodFiveMinutes && m == 1)
    std::snprintf(text, sizeof text, "-%s-", unit);
  else
    std::snprintf(text, sizeof text, "-%d%s-", n, unit);
  return platform::Utf8ToWide(text);
}

platform::WString CKLineChart::FormatBarCount(int32_t value) {
  char text[32];
  if (static_cast<uint32_t>(value) < 100000u)
    std::snprintf(text, sizeof text, "%d", value);
  else
    std::snprintf(text, sizeof text, "%dK", value / 1000);
  return Ascii(text);
}

// ---- drawing ----

platform::Font CKLineChart::MakeFont(int height, const char16_t* face) const {
  for (const MadeFont& m : fonts_)
    if (m.height == height && m.face == face) return m.font;
  fonts_.push_back({height, face, platform::Font::Create({face, height, 200})});
  return fonts_.back().font;
}

void CKLineChart::DrawTextIn(platform::DeviceContext& dc, platform::WStringView text, platform::Rect rect,
                             unsigned format, platform::COLORREF colour) {
  dc.SetTextColor(colour);
  dc.DrawText(text, rect, format);
}

std::vector<int> CKLineChart::PanelRowTops(double firstTop) const {
  std::vector<int> tops;
  int top = TruncToInt32(firstTop);
  for (int i = 0; i < 6; ++i) {
    tops.push_back(top);
    top = TruncToInt32(top + 2.0 * layout_.panelRow);
  }
  return tops;
}

void CKLineChart::DrawBackground() {
  if (!memDc_) return;
  const int w = layout_.width, h = layout_.height, r = layout_.rowHeight;
  platform::DeviceContext dc(&background_);
  dc.SetBkMode(platform::BkMode::Transparent);
  dc.FillSolidRect({0, 0, w, h}, kBlack);

  dc.SelectPen(platform::Pen::Solid(2, kFrameColour));
  const platform::Point outline[] = {{0, 0}, {0, 3 * r}, {w, 3 * r}, {w, 0}, {0, 0}};
  dc.Polyline(outline);
  dc.MoveTo(0, r);
  dc.LineTo(w, r);
  dc.MoveTo(0, 2 * r);
  dc.LineTo(w, 2 * r);

  dc.SelectFont(MakeFont(std::max(11, TruncToInt32(0.75 * r))));
  static const char16_t* const kLabels[] = {u"开盘价", u"最高价", u"最低价", u"收盘价", u"持仓量", u"成交量"};
  for (int i = 0; i < 6; ++i) {
    const int s = layout_.sixth;
    DrawTextIn(dc, kLabels[i], {1 + i * s, r, s + i * s, 2 * r}, kCentred, kWhite);
  }

  static const char16_t* const kPanelLabels[] = {u"卖价:", u"卖量:", u"买价:", u"买量:", u"最新价:", u"涨跌:"};
  const std::vector<int> tops = PanelRowTops(layout_.priceTop + 1);
  for (int i = 0; i < 6; ++i) {
    const int bottom = TruncToInt32(tops[i] + static_cast<double>(layout_.panelRow));
    DrawTextIn(dc, kPanelLabels[i], {layout_.panelX, tops[i], w, bottom}, platform::DtLeft | platform::DtTop,
               kValueColour);
  }

  // Frame of the quote panel and the indicator pane.
  const int xs = TruncToInt32(layout_.plotWidth + 1.0);
  dc.SelectPen(platform::Pen::Solid(2, kGridColour));
  const platform::Point panel[] = {{xs, layout_.priceTop}, {w, layout_.priceTop}, {w, h}, {0, h}};
  dc.Polyline(panel);
  dc.MoveTo(xs, h);
  dc.LineTo(xs, layout_.priceTop);
  dc.MoveTo(xs, h - layout_.priceUnit);
  dc.LineTo(0, h - layout_.priceUnit);
  dc.MoveTo(xs, layout_.mainBottom);
  dc.LineTo(0, layout_.mainBottom);

  // Dashed grid: four lines in the price area, two in the indicator pane.
  const int gy = layout_.priceUnit / 2;
  const int xe = TruncToInt32(layout_.plotWidth + 2.0);
  dc.SelectPen(platform::Pen::Dashed(kGridColour));
  const int ys[] = {layout_.mainBottom - gy,
                    layout_.mainBottom - 2 * gy,
                    layout_.mainBottom - 3 * gy,
                    layout_.mainBottom - 4 * gy,
                    h - gy,
                    h - 2 * gy};
  for (int y : ys) {
    dc.MoveTo(0, y);
    dc.LineTo(xe, y);
  }
}

void CKLineChart::Redraw() {
  if (!memDc_) return;
  // The background covers the whole picture; black shows only where it
  // could not be made as large.
  if (background_.Width() < layout_.width || background_.Height() < layout_.height)
    memDc_->FillSolidRect({0, 0, layout_.width, layout_.height}, kBlack);
  platform::DeviceContext bg(&background_);
  memDc_->BitBlt(0, 0, layout_.width, layout_.height, bg, 0, 0);
  DrawCandles();
  DrawTitle();
  DrawCursorInfo();
  if (indicator_) indicator_->DrawValues(memDc_.get(), cursor_);
  DrawQuotePanel();
  if (indicator_) indicator_->Draw(memDc_.get());
}

void CKLineChart::DrawCandles() {
  if (!memDc_) return;
  platform::DeviceContext& dc = *memDc_;
  const int count = store_.BarCount();
  const int first = std::max(count - layout_.visibleCount, 0);
  const float bw = layout_.barWidth;
  const float gap = static_cast<float>(layout_.bodyGap);
  // Within the context's coordinate range, where it would bring them anyway,
  // so that a body's far edge can be taken one further.
  constexpr int kFar = platform::DeviceContext::kFarCoord;
  auto y = [&](int32_t price) { return std::clamp(PriceToY(price), -kFar, kFar); };
  const platform::Pen old = dc.GetPen();
  platform::COLORREF penColour = old.Color();
  bool penSelected = false;
  auto pen = [&](platform::COLORREF colour) {
    if (penSelected && colour == penColour) return;
    dc.SelectPen(platform::Pen::Solid(1, colour));
    penColour = colour;
    penSelected = true;
  };
  for (int i = first; i < count; ++i) {
    const KLineBar& b = store_.Bars()[i];
    const int k = i - first;
    const int left = TruncToInt32(static_cast<float>(k) * bw + gap);
    const int right = TruncToInt32(static_cast<float>(left) + bw - gap);
    const int mid = (left + right) / 2;
    const int yo = y(b.open), yc = y(b.close);
    if (b.close > b.open) {
      // The body's outline: a closed chain of lines through its corners,
      // which covers every pixel of its edges but none when all four corners
      // are one point.
      pen(kRiseColour);
      if (left != right || yc != yo)
        dc.FrameRect({std::min(left, right), std::min(yc, yo), std::max(left, right) + 1, std::max(yc, yo) + 1},
                     platform::Brush(kRiseColour));
      dc.MoveTo(mid, yc);
      dc.LineTo(mid, y(b.high));
      dc.MoveTo(mid, yo);
      dc.LineTo(mid, y(b.low));
    } else if (b.close < b.open) {
      pen(kFallColour);
      dc.FillSolidRect({left, yo, right, yc}, kFallColour);
      dc.MoveTo(mid, y(b.high));
      dc.LineTo(mid, y(b.low));
    } else {
      pen(kFlatColour);
      dc.MoveTo(left, yo);
      dc.LineTo(right, yo);
      dc.MoveTo(mid, y(b.high));
      dc.LineTo(mid, y(b.low));
    }
  }
  if (showAverages_) DrawAverageLines(dc);
  dc.SelectPen(old);
  if (cursor_ < count - GetShownCount()) cursor_ = static_cast<uint16_t>(count - 1);
}

void CKLineChart::DrawAverageLines(platform::DeviceContext& dc) {
  const int count = store_.BarCount();
  const int shown = GetShownCount();
  if (shown == 0) return;
  const int first = count - shown;
  int32_t values[KLineBarStore::kCapacity];
  for (const AverageLineSetting& s : averages_) {
    if (s.enabled == 0) continue;
    // A period below 1 has no average (a damaged settings file); the line is
    // skipped but the setting stays in the list and the file.
    if (!charts::CalcMovingAverage(store_.Bars(), count, s.period, values)) continue;
    // The average exists from the bar that completes its first period on;
    // the bars before it have none to draw (their zeros are no price).
    const int start = std::max(first, s.period - 1);
    if (start >= count) continue;
    const platform::Pen old = dc.SelectPen(platform::Pen::Solid(1, s.colour));
    // Points at each bar's left edge, never below the price area.
    auto x = [&](int k) {
      const float px = static_cast<float>(k) * layout_.barWidth;
      return TruncToInt32(static_cast<double>(px) + 0.5 * layout_.bodyGap);
    };
    platform::Point points[KLineBarStore::kCapacity];
    int n = 0;
    for (int i = start; i < count; ++i) points[n++] = {x(i - first), std::min(PriceToY(values[i]), layout_.mainBottom)};
    dc.MoveTo(points[0].x, points[0].y);
    dc.PolylineTo({points + 1, static_cast<size_t>(n - 1)});
    dc.SelectPen(old);
  }
}

int CKLineChart::CursorFontHeight() const {
  return std::max(11, TruncToInt32(0.65 * layout_.rowHeight));
}

int CKLineChart::DateLeft() const {
  if (!memDc_) return 0;
  platform::DeviceContext& dc = *memDc_;
  // The date's width depends on the font and the period's date form only;
  // the title and the cursor row both ask on every redraw.
  const int height = CursorFontHeight();
  const int32_t kind = store_.PeriodKind();
  if (!dateWidth_.known || dateWidth_.height != height || dateWidth_.periodKind != kind) {
    constexpr uint32_t kSampleTime = 4006402500u;  // digits are equally wide: any date measures the same
    const platform::Font old = dc.SelectFont(MakeFont(height));
    dateWidth_ = {true, height, kind, dc.GetTextExtent(FormatBarTime(kSampleTime, kind)).cx};
    dc.SelectFont(old);
  }
  const int width = dateWidth_.width;
  const int w = layout_.width;
  return std::clamp(w - 1 - width - std::max(4, layout_.rowHeight / 3), w * 3 / 5, w - 1);
}

void CKLineChart::DrawTitle() {
  if (!memDc_) return;
  platform::DeviceContext& dc = *memDc_;
  const int r = layout_.rowHeight;
  // Name, period and indicator take what the date leaves of the row, in a
  // smaller font when they are longer than that (not below the smallest
  // text of the chart), so that the title is not cut.
  const platform::Rect rect{1, 1, DateLeft(), r - 1};
  // The text keeps a line of black between itself and the frame on its left
  // and above it; a font whose cell is taller than what that leaves of the
  // row (a sideways screen's row of 13) is made as tall as that instead.
  const platform::Rect textRect{rect.left + kTextInset, rect.top + kTextInset, rect.right, rect.bottom};
  platform::WString text = platform::MultiByteToWide(platform::kCpAnsi, code_.Name());
  text += PeriodCaption();
  if (indicator_) text += indicator_->GetName();
  int height = std::max(12, TruncToInt32(0.85 * r));
  platform::Font font = MakeFont(height, u"华文宋体");
  const platform::Font old = dc.SelectFont(font);
  if (dc.GetTextMetrics().height > textRect.Height() && textRect.Height() > 0) {
    height = textRect.Height();
    font = MakeFont(height, u"华文宋体");
    dc.SelectFont(font);
  }
  const int smallest = std::min(11, height);
  const int room = textRect.Width();
  for (int width = dc.GetTextExtent(text).cx; width > room && height > smallest; width = dc.GetTextExtent(text).cx) {
    height = std::max(smallest, std::min(height - 1, height * room / width));
    font = MakeFont(height, u"华文宋体");
    dc.SelectFont(font);
  }
  const platform::BkMode mode = dc.SetBkMode(platform::BkMode::Transparent);
  dc.FillSolidRect(rect, kBlack);
  DrawTextIn(dc, text, textRect, platform::DtLeft | platform::DtVCenter | platform::DtSingleLine, kWhite);
  dc.SetBkMode(mode);
  dc.SelectFont(old);
}

void CKLineChart::DrawCursorInfo() {
  if (!memDc_) return;
  platform::DeviceContext& dc = *memDc_;
  const int w = layout_.width, r = layout_.rowHeight;
  const platform::Rect dateRect{DateLeft(), 1, w - 1, r - 1};
  dc.FillSolidRect(dateRect, kBlack);
  dc.FillSolidRect({1, 2 * r + 1, w - 1, 3 * r - 1}, kBlack);
  dc.FillSolidRect({0, 3 * r + 1, w, layout_.priceTop - 1}, kBlack);
  if (cursor_ >= store_.BarCount()) return;

  const KLineBar& b = store_.Bars()[cursor_];
  const platform::Font old = dc.SelectFont(MakeFont(CursorFontHeight()));
  const platform::BkMode mode = dc.SetBkMode(platform::BkMode::Transparent);
  // Right-aligned a column short of the frame, and clipped only at the
  // frame: a last digit whose ink reaches past its advance keeps it.
  const platform::WString date = FormatBarTime(b.time, store_.PeriodKind());
  const int dateWidth = dc.GetTextExtent(date).cx;
  const platform::Rect dateText{std::max(dateRect.left, dateRect.right - kTextInset - dateWidth), dateRect.top,
                                dateRect.right, dateRect.bottom};
  DrawTextIn(dc, date, dateText, platform::DtLeft | platform::DtVCenter | platform::DtSingleLine, kWhite);

  const uint8_t decimals = code_.PriceDecimals();
  platform::WString cells[6];
  const struct {
    unsigned column;
    int32_t value;
  } prices[] = {{session::kColOpen, b.open},
                {session::kColHigh, b.high},
                {session::kColLow, b.low},
                {session::kColClose, b.close}};
  for (int i = 0; i < 4; ++i) {
    session::ColorRef unused = 0;
    cells[i] = session::FormatQuoteField(prices[i].column, prices[i].value, 0, decimals, unused);
  }
  cells[4] = FormatBarCount(b.openInterest);
  cells[5] = FormatBarCount(b.volume);
  const int s = layout_.sixth;
  for (int i = 0; i < 6; ++i) DrawTextIn(dc, cells[i], {i * s, 2 * r, (i + 1) * s, 3 * r}, kCentred, kValueColour);
  dc.SetBkMode(mode);
  dc.SelectFont(old);
}

void CKLineChart::DrawQuotePanel() {
  if (!memDc_) return;
  platform::DeviceContext& dc = *memDc_;
  const platform::Font old = dc.SelectFont(MakeFont(std::max(11, TruncToInt32(0.65 * layout_.rowHeight))));
  const platform::BkMode mode = dc.SetBkMode(platform::BkMode::Transparent);
  static const unsigned kColumns[] = {session::kColAsk,       session::kColAskVolume, session::kColBid,
                                      session::kColBidVolume, session::kColLast,      session::kColChange};
  const int32_t reference = session::GetQuoteField(session::kColPanelReference, quote_);
  const uint8_t decimals = code_.PriceDecimals();
  const std::vector<int> tops = PanelRowTops(layout_.priceTop + static_cast<double>(layout_.panelRow));
  for (int i = 0; i < 6; ++i) {
    const platform::Rect row{layout_.panelX + 1, tops[i], layout_.width - 2,
                             TruncToInt32(tops[i] + static_cast<double>(layout_.panelRow))};
    dc.FillSolidRect(row, kBlack);
    session::ColorRef colour = kWhite;
    const platform::WString text = session::FormatQuoteField(kColumns[i], session::GetQuoteField(kColumns[i], quote_),
                                                             reference, decimals, colour);
    DrawTextIn(dc, text, row, platform::DtRight | platform::DtVCenter | platform::DtSingleLine, colour);
  }
  dc.SetBkMode(mode);
  dc.SelectFont(old);
}

}  // namespace charts
