/*
 * Derives the chart geometry: Compute sets the parts that depend on size, and SetVisibleCount sets
 * the zoom-dependent bar width and gap.
 */
#include "charts/KLineLayout.h"

#include "charts/IntMath.h"

namespace charts {

KLineLayout KLineLayout::Compute(int32_t width, int32_t height, int32_t visibleCount) {
  KLineLayout l;
  l.width = width;
  l.height = height;
  l.sixth = width / 6;
  l.rowHeight = TruncToInt32(0.07 * height);
  l.mainBottom = TruncToInt32(3.0 * l.rowHeight + 0.51 * height);
  l.plotWidth = 0.75f * static_cast<float>(width);
  l.panelX = TruncToInt32(l.plotWidth + 3.0f);
  l.priceUnit = TruncToInt32(0.22 * height);
  // For example, height 600 gives rowHeight 42, mainBottom 432, priceUnit 132 and priceTop 168.
  l.priceTop = l.mainBottom - 2 * l.priceUnit;
  l.panelRow = static_cast<float>(static_cast<double>(height - l.priceTop) * (1.0 / 12.0));
  // Set to 32 first, so a requested count below 1 leaves 32.
  l.visibleCount = 32;
  l.SetVisibleCount(visibleCount);
  return l;
}

void KLineLayout::SetVisibleCount(int32_t n) {
  if (n < 1) n = visibleCount;
  visibleCount = n;
  barWidth = plotWidth / static_cast<float>(n);
  bodyGap = BodyGapFor(barWidth);
}

}  // namespace charts
