/*
 * Computes MACD from closing prices: the fast and slow EMAs give diff, an EMA of diff gives dea,
 * and twice their difference gives the bars. Compute fills all three series and sets a range
 * symmetric about zero. Draw plots diff and dea as lines and the bars from the pane's middle, and
 * DrawValues prints all three at the cursor.
 */
#include "charts/MacdIndex.h"

#include "charts/IntMath.h"

namespace charts {

CMacdIndex::CMacdIndex() {
  SetParams(12, 26, 9, 0);
}

void CMacdIndex::Compute(const KLineBar* bars, int count) {
  bars = BeginCompute(bars, count);
  // Entries past count keep 0 instead of the values from earlier data.
  diff_.fill(0);
  dea_.fill(0);
  macd_.fill(0);
  std::vector<int32_t> c = Column(bars, count, &KLineBar::close);
  std::vector<int32_t> fast(count), slow(count);
  Ema(c.data(), count, params_[0], fast.data());
  Ema(c.data(), count, params_[1], slow.data());
  for (int i = 0; i < count; ++i) diff_[i] = Sub32(fast[i], slow[i]);
  Ema(diff_.data(), count, params_[2], dea_.data());
  for (int i = 0; i < count; ++i) macd_[i] = Mul32(2, Sub32(diff_[i], dea_[i]));

  // The pane is symmetric about zero so that the bars stand on its middle.
  SetRange(0, 0);
  WidenRange(diff_);
  WidenRange(dea_);
  WidenRange(macd_);
  // Mirrors the larger side: a min of -30 and a max of 50 become -50 and 50. Both start at 0, so
  // max is never below 0 and min is never above it.
  if (maxValue_ < Neg32(minValue_)) {
    maxValue_ = Neg32(minValue_);
  } else if (maxValue_ > Neg32(minValue_)) {
    minValue_ = Neg32(maxValue_);
  } else if (maxValue_ == 0) {
    // All-zero series would leave an empty span; this gives the pane a height.
    SetRange(1, -1);
  }
}

void CMacdIndex::Draw(platform::DeviceContext* dc) {
  if (dc == nullptr) return;
  DrawSeriesLines(dc, {&diff_, &dea_});
  // Bars stand on the pane's middle (the zero line, which is not drawn), red
  // above and cyan below.
  const int first = FirstVisible();
  const int zeroY = paneBottom_ - paneHeight_ / 2;
  platform::Pen old = dc->GetPen();
  for (int i = first; i < barCount_; ++i) {
    // Zero bars are skipped rather than drawn as single points.
    if (macd_[i] == 0) continue;
    dc->SelectPen(platform::Pen::Solid(1, macd_[i] > 0 ? 0x0000FF : 0xFFFF00));
    const int x = BarX(i - first);
    dc->MoveTo(x, zeroY);
    dc->LineTo(x, ValueY(macd_[i]));
  }
  dc->SelectPen(old);
}

void CMacdIndex::DrawValues(platform::DeviceContext* dc, int cursor) {
  DrawCaption(dc, cursor, {{"diff=%.2f", &diff_}, {"dea=%.2f", &dea_}, {"macd=%.2f", &macd_}},
              {CaptionCell::Third, 0.6, true});
}

std::u16string CMacdIndex::GetName() const {
  return NameWithParams("MACD", 3);
}

}  // namespace charts
