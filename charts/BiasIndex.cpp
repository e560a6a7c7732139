#include "charts/BiasIndex.h"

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
    for (int i = 1; i < count; ++i) s[i] = m[i] == 0 ? 0 : RatioF(Sub32(c[i], m[i]), m[i]);
  }

  SetRange(0, 100000000);
  WidenRange(bias1_);
  WidenRange(bias2_);
  WidenRange(bias3_);
  FixFlatRange();
}

std::u16string CBiasIndex::GetName() const {
  return NameWithParams("BIAS", 3);
}

}  // namespace charts
