/*
 * Computes VR from close and volume. The volume of each bar whose close rose above the previous
 * close is summed over the last n bars (params_[0], 26 by default). That sum is set by RatioD
 * against the summed volume of all other bars. Compute fills vr_ and adjusts the pane range, and
 * Draw and DrawValues only read vr_.
 */
#include "charts/VrIndex.h"

#include "charts/IntMath.h"

namespace charts {

CVrIndex::CVrIndex() {
  SetParams(26, 0, 0, 0);
  // The range is set only here, never in Compute, so each later WidenRange grows it from what
  // earlier computes left.
  SetRange(-99999999, 99999999);
}

void CVrIndex::Compute(const KLineBar* bars, int count) {
  bars = BeginCompute(bars, count);
  const int n = params_[0];
  std::vector<int32_t> c = Column(bars, count, &KLineBar::close);
  std::vector<int32_t> v = Column(bars, count, &KLineBar::volume);
  std::vector<int32_t> pc(count), uv(count), dv(count), su(count), sd(count);
  Ref(c.data(), count, 1, pc.data());
  // An unchanged close counts with the falling side.
  for (int i = 0; i < count; ++i) {
    bool rose = c[i] > pc[i];
    uv[i] = rose ? v[i] : 0;
    dv[i] = rose ? 0 : v[i];
  }
  Sum(uv.data(), count, n, su.data());
  Sum(dv.data(), count, n, sd.data());
  // A window with no falling or flat volume gives 0 rather than a division by zero.
  for (int i = 0; i < count; ++i) vr_[i] = sd[i] == 0 ? 0 : RatioD(su[i], sd[i]);

  WidenRange(vr_);
  FixFlatRange();
}

void CVrIndex::Draw(platform::DeviceContext* dc) {
  DrawSeriesLines(dc, {&vr_});
}

void CVrIndex::DrawValues(platform::DeviceContext* dc, int cursor) {
  DrawCaption(dc, cursor, {{"VR=%.1f", &vr_}}, {CaptionCell::Third, 0.45, false});
}

std::u16string CVrIndex::GetName() const {
  return NameWithParams("VR", 1);
}

}  // namespace charts
