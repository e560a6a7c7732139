/*
 * Holds the pane geometry and bar window that the indicators share, plus the helpers their Compute
 * and Draw build on. A Compute calls BeginCompute first, so barCount_ bounds every later loop. It
 * then derives int32 series with the window helpers and sets the value range through SetRange and
 * WidenRange. Layout comes from the K-line chart through SetLayout, and line drawing starts at
 * FirstVisible so that the last visibleCount_ bars are shown.
 */
#include "charts/TechIndex.h"

#include <algorithm>
#include <cstdio>

#include "charts/IntMath.h"
#include "charts/KLineChart.h"

namespace charts {

CTechIndex::CTechIndex() = default;
CTechIndex::~CTechIndex() = default;

void CTechIndex::SetVisibleCount(int n) {
  if (n <= 0) return;
  visibleCount_ = n;
  // With plotWidth_ 600 and n 120, each bar gets 5.0 pixels.
  barWidth_ = plotWidth_ / static_cast<float>(n);
  bodyGap_ = BodyGapFor(barWidth_);
}

void CTechIndex::SetLayout(const CKLineChart* chart) {
  if (chart == nullptr) return;
  ApplyLayout(chart->Layout(), chart->PriceDecimals());
}

void CTechIndex::ApplyLayout(const KLineLayout& l, int decimals) {
  paneBottom_ = l.height;
  chartWidth_ = l.width;
  belowMain_ = l.height - l.mainBottom;
  paneHeight_ = l.priceUnit;
  plotWidth_ = l.plotWidth;
  barWidth_ = l.barWidth;
  bodyGap_ = l.bodyGap;
  visibleCount_ = l.visibleCount;
  decimals_ = decimals;
  // The caption band is the space below the main chart that is left after the pane's own height.
  captionHeight_ = l.height - l.mainBottom - l.priceUnit;
}

// With 300 bars and 120 visible, the first bar drawn is 180; with fewer bars than visible, it is
// 0.
int CTechIndex::FirstVisible() const {
  int first = barCount_ - visibleCount_;
  return first < 1 ? 0 : first;
}

platform::Rect CTechIndex::CaptionBand() const {
  // The band ends one pixel above the pane's top, which is paneBottom_ - paneHeight_.
  int top = paneBottom_ - paneHeight_ - captionHeight_ + 1;
  int right = TruncToInt32(plotWidth_ - 1.0f);
  return {0, top, right, paneBottom_ - paneHeight_ - 1};
}

void CTechIndex::DrawSeriesLines(platform::DeviceContext* dc, std::initializer_list<const Series*> lines) {
  if (dc == nullptr || barCount_ <= 0) return;
  const int first = FirstVisible();
  platform::Pen old = dc->GetPen();
  size_t k = 0;
  for (const Series* s : lines) {
    // Colours cycle through four entries, so a fifth line repeats the first line's colour.
    dc->SelectPen(platform::Pen::Solid(1, kSeriesColours[k++ % 4]));
    // The line starts at the plot's left edge, not at the first bar's centre.
    DrawSeriesLine(*dc, *s, first, {bodyGap_, ValueY((*s)[first])});
  }
  dc->SelectPen(old);
}

void CTechIndex::DrawSeriesLine(platform::DeviceContext& dc, const Series& s, int from, platform::Point start) const {
  const int first = FirstVisible();
  platform::Point points[kMaxBars];
  int n = 0;
  // Points run from the bar after from to the last bar; the start point supplies the segment
  // leading to it.
  for (int i = from + 1; i < barCount_; ++i) points[n++] = {BarX(i - first), ValueY(s[i])};
  dc.MoveTo(start.x, start.y);
  dc.PolylineTo({points, static_cast<size_t>(n)});
}

void CTechIndex::DrawCaption(platform::DeviceContext* dc, int cursor, std::initializer_list<CaptionItem> items,
                             const CaptionStyle& style) {
  if (dc == nullptr) return;
  const platform::Rect band = CaptionBand();
  // Shown only for a cursor among the last visibleCount_ bars: with 300 bars and 120 visible, that
  // is 180 to 299.
  const bool shown = cursor >= 0 && !(cursor < barCount_ - visibleCount_ || cursor >= barCount_);
  // With fillFirst, the band is cleared even when the cursor is out of range; without it, old text
  // stays until a cursor is shown.
  if (style.fillFirst) dc->FillSolidRect(band, 0);
  if (!shown) return;
  if (!style.fillFirst) dc->FillSolidRect(band, 0);

  int cell = 0;
  // With plotWidth_ 600, a Third cell is 200 pixels, so the third item starts at 400 unless the
  // text before it pushes it right.
  if (style.cell == CaptionCell::Third) cell = TruncToInt32(plotWidth_ * (1.0f / 3.0f));
  if (style.cell == CaptionCell::Quarter) cell = TruncToInt32(plotWidth_ * 0.25f);
  const int height = std::max(style.minFont, TruncToInt32(captionHeight_ * style.fontFactor));
  platform::Font font = platform::Font::Create({u"Arial", height, 200});
  platform::Font oldFont = dc->SelectFont(font);
  platform::BkMode oldMode = dc->SetBkMode(platform::BkMode::Transparent);
  platform::COLORREF oldColour = dc->GetTextColor();

  double scale = 1.0;
  // With decimals_ 2, a stored 1234 prints as 12.34.
  for (int i = 0; i < decimals_; ++i) scale *= 10.0;
  // A value wider than its cell pushes the next one right, a gap apart,
  // instead of running into it; what reaches the band's right edge is cut
  // there.
  const int gap = std::max(3, height / 3);
  int free = band.left;
  int n = 0;
  for (const CaptionItem& item : items) {
    char text[64];
    std::snprintf(text, sizeof text, item.format, static_cast<double>((*item.series)[cursor]) / scale);
    const std::string narrow = text;
    // Widened byte by byte, which keeps ASCII text as it is.
    const std::u16string wide(narrow.begin(), narrow.end());
    dc->SetTextColor(kSeriesColours[n % 4]);
    // WholeBand items have no cells and follow one another by the gap.
    const int cellLeft = style.cell == CaptionCell::WholeBand ? band.left : n * cell;
    const platform::Rect r{std::max(cellLeft, free), band.top, band.right, band.bottom};
    if (r.left >= r.right) break;
    dc->DrawText(wide, r, platform::DtVCenter | platform::DtSingleLine);
    free = r.left + dc->GetTextExtent(wide).cx + gap;
    ++n;
  }
  dc->SetTextColor(oldColour);
  dc->SetBkMode(oldMode);
  dc->SelectFont(oldFont);
}

const KLineBar* CTechIndex::BeginCompute(const KLineBar* bars, int& count) {
  // count is read and written back: a null array or a negative count leaves no bars, and a longer
  // input keeps only its last kMaxBars bars.
  if (bars == nullptr || count < 0) count = 0;
  if (count > kMaxBars) {
    bars += count - kMaxBars;
    count = kMaxBars;
  }
  barCount_ = count;
  return bars;
}

void CTechIndex::WidenRange(const Series& s) {
  // Only computed bars count and the range only grows, so callers set it first when it should
  // follow the new data alone.
  for (int i = 0; i < barCount_; ++i) {
    if (s[i] > maxValue_) maxValue_ = s[i];
    if (s[i] < minValue_) minValue_ = s[i];
  }
}

int32_t CTechIndex::Add(int32_t a, int32_t b) {
  return Add32(a, b);
}

// With parameters 12, 26 and 9 and n 3, this gives MACD(12,26,9).
std::u16string CTechIndex::NameWithParams(const char* name, int n) const {
  std::string text = name;
  text += '(';
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += ',';
    text += std::to_string(params_[i]);
  }
  text += ')';
  return std::u16string(text.begin(), text.end());
}

std::vector<int32_t> CTechIndex::Column(const KLineBar* bars, int count, int32_t KLineBar::*field) {
  std::vector<int32_t> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) v[i] = bars[i].*field;
  return v;
}

// ---- series helpers ----

void CTechIndex::Llv(const int32_t* src, int count, int n, int32_t* dst) {
  for (int i = 0; i < count; ++i) {
    // The window is the n bars ending at i: n 3 at i 1 covers bars 0 and 1, and an n not above 0
    // covers bar i alone.
    int from = n <= 0 ? i : std::max(0, i - n + 1);
    int32_t v = src[i];
    for (int j = from; j < i; ++j) v = std::min(v, src[j]);
    dst[i] = v;
  }
}

void CTechIndex::Hhv(const int32_t* src, int count, int n, int32_t* dst) {
  for (int i = 0; i < count; ++i) {
    int from = n <= 0 ? i : std::max(0, i - n + 1);
    int32_t v = src[i];
    for (int j = from; j < i; ++j) v = std::max(v, src[j]);
    dst[i] = v;
  }
}

void CTechIndex::Sma(const int32_t* src, int count, int n, int m, int32_t* dst) {
  if (count <= 0) return;
  if (n == 0) n = 1;
  dst[0] = src[0];
  // Weights the new value m out of n: with n 6 and m 1, dst = (src + 5 × previous) / 6, starting
  // from the first input; a period of 0 counts as 1.
  for (int i = 1; i < count; ++i) dst[i] = Div32(Add32(Mul32(m, src[i]), Mul32(Sub32(n, m), dst[i - 1])), n);
}

void CTechIndex::Ma(const int32_t* src, int count, int n, int32_t* dst) {
  if (count <= 0) return;
  // A period below 1 (0 by rule, negative by extension) averages one value.
  if (n < 1) n = 1;
  int32_t sum = 0;
  for (int i = 0; i < count; ++i) {
    sum = Add32(sum, src[i]);
    if (i >= n) sum = Sub32(sum, src[i - n]);
    // The first n - 1 outputs are 0; with n 3, dst[2] = (src0 + src1 + src2) / 3, and after that
    // the sum drops the oldest value at each step.
    dst[i] = i < n - 1 ? 0 : Div32(sum, n);
  }
}

void CTechIndex::Ema(const int32_t* src, int count, int n, int32_t* dst) {
  if (count <= 0) return;
  if (n == -1) n = 1;
  dst[0] = src[0];
  // Uses weight 2 / (n + 1): with n 12, dst = (2 × src + 11 × previous) / 13, starting from the
  // first input.
  for (int i = 1; i < count; ++i) dst[i] = Div32(Add32(Mul32(2, src[i]), Mul32(Sub32(n, 1), dst[i - 1])), Add32(n, 1));
}

void CTechIndex::MaxConst(const int32_t* src, int count, int32_t c, int32_t* dst) {
  for (int i = 0; i < count; ++i) dst[i] = std::max(src[i], c);
}

void CTechIndex::MaxSeries(const int32_t* a, const int32_t* b, int count, int32_t* dst) {
  for (int i = 0; i < count; ++i) dst[i] = std::max(a[i], b[i]);
}

void CTechIndex::Ref(const int32_t* src, int count, int n, int32_t* dst) {
  // A negative shift would read ahead of the series; it shifts nothing.
  if (n < 0) n = 0;
  // The first n outputs repeat the unshifted value, so with n 1, bar 0 is its own previous bar and
  // shows no change.
  for (int i = 0; i < count; ++i) dst[i] = i < n ? src[i] : src[i - n];
}

void CTechIndex::Sum(const int32_t* src, int count, int n, int32_t* dst) {
  // A negative window is taken as the running total, like 0.
  if (n < 0) n = 0;
  int32_t sum = 0;
  for (int i = 0; i < count; ++i) {
    sum = Add32(sum, src[i]);
    // With n 3, each output is the sum of the last three inputs; n 0 keeps the total from the
    // first bar.
    if (n > 0 && i >= n) sum = Sub32(sum, src[i - n]);
    dst[i] = sum;
  }
}

}  // namespace charts
