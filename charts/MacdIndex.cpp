#include "charts/MacdIndex.h"

#include "charts/IntMath.h"

namespace charts {

CMacdIndex::CMacdIndex() {
  SetParams(12, 26, 9, 0);
}

void CMacdIndex::Compute(const KLineBar* bars, int count) {
  bars = BeginCompute(bars, count);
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
  if (maxValue_ < Neg32(minValue_)) {
    maxValue_ = Neg32(minValue_);
  } else if (maxValue_ > Neg32(minValue_)) {
    minValue_ = Neg32(maxValue_);
  } else if (maxValue_ == 0) {
    SetRange(1, -1);
  }
}

std::u16string CMacdIndex::GetName() const {
  return NameWithParams("MACD", 3);
}

}  // namespace charts
