/*
 * Computes three bias lines, each from the closes and their moving average over params_[k] bars
 * (6, 12 and 24 by default). Each line is drawn only from the first bar where its average exists.
 */
#include "charts/BiasIndex.h"

#include <algorithm>

#include "charts/IntMath.h"

namespace charts {

CBiasIndex::CBiasIndex() {
  SetParams(6, 12, 24, 0);
}

void CBiasIndex::Compute(const KLineBar* bars, int count) {
  bars = BeginCompute(bars, count);
  std::vector<int32_t> c = Column(bars, count, &KLineBar::close);
  std::vector<int32_t> m(count);
  Series* out[3] = {&bias1_, &bias2_, &bias3_};
  for (int k = 0; k < 3; ++k) {
    Ma(c.data(), count, params_[k], m.data());
    Series& s = *out[k];
    if (count > 0) s[0] = m[0];
    // A zero average gives 0 rather than a division by zero.
    for (int i = 1; i < count; ++i) s[i] = m[i] == 0 ? 0 : RatioF(Sub32(c[i], m[i]), m[i]);
  }

  // The range restarts from the same bounds on every Compute, so each history sets it afresh
  // before the three lines widen it.
  SetRange(0, 100000000);
  WidenRange(bias1_);
  WidenRange(bias2_);
  WidenRange(bias3_);
  FixFlatRange();
}

void CBiasIndex::Draw(platform::DeviceContext* dc) {
  if (dc == nullptr || barCount_ <= 0) return;
  const int first = FirstVisible();
  const Series* lines[3] = {&bias1_, &bias2_, &bias3_};
  platform::Pen old = dc->GetPen();
  for (int k = 0; k < 3; ++k) {
    // Each line starts where its average exists, not at the left edge.
    const int s = std::max(params_[k], first);
    if (s >= barCount_) continue;
    const Series& v = *lines[k];
    dc->SelectPen(platform::Pen::Solid(1, kSeriesColours[k]));
    // The first line starts at its bar's centre, the other two at the bar's
    // left edge (single precision).
    const int x0 = k == 0 ? BarX(s - first)
                          : TruncToInt32(static_cast<float>(s - first) * barWidth_ + static_cast<float>(bodyGap_));
    DrawSeriesLine(*dc, v, s, {x0, ValueY(v[s])});
  }
  dc->SelectPen(old);
}

void CBiasIndex::DrawValues(platform::DeviceContext* dc, int cursor) {
  DrawCaption(dc, cursor, {{"BIAS1=%.2f", &bias1_}, {"BIAS2=%.2f", &bias2_}, {"BIAS3=%.2f", &bias3_}},
              {CaptionCell::Third, 0.65, true});
}

std::u16string CBiasIndex::GetName() const {
  return NameWithParams("BIAS", 3);
}

}  // namespace charts
