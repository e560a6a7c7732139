#pragma once
// Geometry of the K-line chart, derived from its size and the number of
// visible bars. Integer values truncate toward zero; products and sums are in
// double precision except where a value is marked single precision.
#include <cstdint>

namespace charts {

struct KLineLayout {
  int32_t width = 0;
  int32_t height = 0;
  int32_t sixth = 0;       // width of one label or value cell
  int32_t rowHeight = 0;   // title, label and value rows
  int32_t mainBottom = 0;  // bottom of the price area
  int32_t panelX = 0;      // left edge of the quote panel (single precision)
  float plotWidth = 0;     // width of the bar plot (single precision)
  int32_t priceUnit = 0;   // the price area is twice this high, the indicator pane once
  int32_t priceTop = 0;    // top of the price area and of the quote panel
  float barWidth = 0;      // plotWidth / visible count (single precision)
  int32_t bodyGap = 0;     // one-pixel gap left of each bar when bars are wide
  float panelRow = 0;      // height of one quote-panel row
  int32_t visibleCount = 32;

  static KLineLayout Compute(int32_t width, int32_t height, int32_t visibleCount);
  // Recomputes barWidth and bodyGap for a new zoom; counts below 1 are ignored.
  void SetVisibleCount(int32_t n);
};

// 1 when bars are wide enough to keep a gap between candles.
inline int32_t BodyGapFor(float barWidth) {
  return static_cast<double>(barWidth) > 1.9 ? 1 : 0;
}

}  // namespace charts
