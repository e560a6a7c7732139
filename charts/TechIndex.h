#pragma once
// Base of the technical indicators drawn in the K-line chart's lower pane.
// Every indicator computes 32-bit integer series over the chart's bars (at most
// 128), keeps the value range its pane shows, draws its lines into the pane and
// writes the values of the bar under the cursor into the caption band.
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "charts/IntMath.h"
#include "charts/KLineBar.h"
#include "charts/KLineLayout.h"
#include "platform/gfx/DeviceContext.h"

namespace charts {

class CKLineChart;

class CTechIndex {
 public:
  static constexpr int kMaxBars = 128;
  using Series = std::array<int32_t, kMaxBars>;

  CTechIndex();
  virtual ~CTechIndex();
  CTechIndex(const CTechIndex&) = delete;
  CTechIndex& operator=(const CTechIndex&) = delete;

  // Forgets the bars; series and range keep their values.
  virtual void Reset() { barCount_ = 0; }
  // Computes every series and the range over `count` bars, oldest first.
  // Counts above 128 are cut to the newest 128 bars.
  virtual void Compute(const KLineBar* bars, int count) = 0;
  // Draws the lines (or bars) of the visible bars into the pane; null does nothing.
  virtual void Draw(platform::DeviceContext* dc) = 0;
  // Writes the values of bar `cursor` into the caption band; null does nothing.
  virtual void DrawValues(platform::DeviceContext* dc, int cursor) = 0;
  virtual std::u16string GetName() const = 0;
  virtual int GetSeriesCount() const = 0;

  void SetDecimals(int decimals) { decimals_ = decimals; }
  void SetVisibleCount(int n);
  // Takes the chart's geometry, zoom and price decimals; null does nothing.
  void SetLayout(const CKLineChart* chart);
  // The same from explicit values (the chart's layout and decimals).
  void ApplyLayout(const KLineLayout& layout, int decimals);
  void SetParams(int p0, int p1, int p2, int p3) { params_ = {p0, p1, p2, p3}; }

  int BarCount() const { return barCount_; }
  int32_t MaxValue() const { return maxValue_; }
  int32_t MinValue() const { return minValue_; }
  int VisibleCount() const { return visibleCount_; }
  float BarWidth() const { return barWidth_; }
  int BodyGap() const { return bodyGap_; }
  int PaneHeight() const { return paneHeight_; }
  int CaptionHeight() const { return captionHeight_; }
  float PlotWidth() const { return plotWidth_; }
  const std::array<int32_t, 4>& Params() const { return params_; }

  // Pane geometry shared by every class.
  int FirstVisible() const;
  // y of a value in the pane; the product is taken in 64 bits so that wide
  // ranges (running volumes) do not overflow. Inline, as BarX: a pane asks
  // for hundreds of points a redraw.
  int32_t ValueY(int32_t v) const {
    int64_t range = static_cast<int64_t>(maxValue_) - minValue_;
    if (range == 0) range = 1;  // the range rules prevent this; never divide by zero
    const int64_t y = paneBottom_ - (static_cast<int64_t>(v) - minValue_) * paneHeight_ / range;
    return static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
  }
  // x of the centre of the bar k places right of the first visible bar.
  int32_t BarX(int k) const {
    return TruncToInt32((k + 0.5) * static_cast<double>(barWidth_) + static_cast<double>(bodyGap_));
  }
  // The band between the price area and the pane where DrawValues writes.
  platform::Rect CaptionBand() const;

  // Line colours by series position: white, yellow, magenta, red.
  static constexpr platform::COLORREF kSeriesColours[4] = {0xFFFFFF, 0x00FFFF, 0xFF00FF, 0x0000FF};

  // Series helpers. Each reads `count` values of src and writes `count`
  // values of dst, which must not overlap src; nothing happens for a count of
  // 0 or less. 32-bit arithmetic, divisions truncate.
  static void Llv(const int32_t* src, int count, int n, int32_t* dst);
  static void Hhv(const int32_t* src, int count, int n, int32_t* dst);
  static void Sma(const int32_t* src, int count, int n, int m, int32_t* dst);
  static void Ma(const int32_t* src, int count, int n, int32_t* dst);
  static void Ema(const int32_t* src, int count, int n, int32_t* dst);
  static void MaxConst(const int32_t* src, int count, int32_t c, int32_t* dst);
  static void MaxSeries(const int32_t* a, const int32_t* b, int count, int32_t* dst);
  static void Ref(const int32_t* src, int count, int n, int32_t* dst);
  static void Sum(const int32_t* src, int count, int n, int32_t* dst);

 protected:
  // Draws each series as a line over the visible bars, in the colours of
  // kSeriesColours, starting at the plot's left edge.
  void DrawSeriesLines(platform::DeviceContext* dc, std::initializer_list<const Series*> lines);
  // One line from `start` through the centres of bars from + 1 to the last,
  // in the pen selected; the current position ends on its last point.
  void DrawSeriesLine(platform::DeviceContext& dc, const Series& s, int from, platform::Point start) const;

  struct CaptionItem {
    const char* format;  // printf format of one double
    const Series* series;
  };
  enum class CaptionCell { Third, Quarter, WholeBand };
  struct CaptionStyle {
    CaptionCell cell;
    double fontFactor;  // font height as a share of the band's height
    bool fillFirst;     // clear the band even when the cursor shows no bar
    int minFont = 11;
  };
  // Writes the cursor bar's values, each divided by 10^decimals, into cells
  // of the caption band in the series colours.
  void DrawCaption(platform::DeviceContext* dc, int cursor, std::initializer_list<CaptionItem> items,
                   const CaptionStyle& style);

  // Stores the count (cut to 0..128) and returns the first bar to read.
  const KLineBar* BeginCompute(const KLineBar* bars, int& count);
  // Range helpers: widen over the first barCount values of a series, and keep
  // the pane's divisor non-zero.
  void WidenRange(const Series& s);
  void SetRange(int32_t maxValue, int32_t minValue) {
    maxValue_ = maxValue;
    minValue_ = minValue;
  }
  void FixFlatRange() {
    if (minValue_ == maxValue_) maxValue_ = Add(minValue_, 1);
  }
  static int32_t Add(int32_t a, int32_t b);
  // One field of every bar, as a temporary column.
  static std::vector<int32_t> Column(const KLineBar* bars, int count, int32_t KLineBar::*field);
  // "NAME(p0,p1,...)" with the first `n` parameters.
  std::u16string NameWithParams(const char* name, int n) const;

  int paneBottom_ = 0;
  int chartWidth_ = 0;
  int belowMain_ = 0;
  int paneHeight_ = 0;
  float plotWidth_ = 0;
  float barWidth_ = 0;
  int bodyGap_ = 0;
  int barCount_ = 0;
  int visibleCount_ = 32;
  int decimals_ = 0;
  int captionHeight_ = 12;
  std::array<int32_t, 4> params_{};
  int32_t maxValue_ = 0;
  int32_t minValue_ = 0;
};

}  // namespace charts
