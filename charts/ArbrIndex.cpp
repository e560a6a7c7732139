/*
 * Computes the AR and BR ratios over a window of params_[0] bars (26 by default), then widens the
 * pane's range to cover both lines; Draw and DrawValues only read the two series that Compute
 * filled, so Compute must run first.
 */
#include "charts/ArbrIndex.h"

#include "charts/IntMath.h"

namespace charts {

CArbrIndex::CArbrIndex() {
  SetParams(26, 0, 0, 0);
  SetRange(-99999999, 99999999);
}

void CArbrIndex::Compute(const KLineBar* bars, int count) {
  bars = BeginCompute(bars, count);
  const int n = params_[0];
  std::vector<int32_t> o = Column(bars, count, &KLineBar::open);
  std::vector<int32_t> h = Column(bars, count, &KLineBar::high);
  std::vector<int32_t> l = Column(bars, count, &KLineBar::low);
  std::vector<int32_t> c = Column(bars, count, &KLineBar::close);
  std::vector<int32_t> pc(count), ho(count), ol(count), up(count), dn(count);
  Ref(c.data(), count, 1, pc.data());
  for (int i = 0; i < count; ++i) {
    ho[i] = Sub32(h[i], o[i]);
    ol[i] = Sub32(o[i], l[i]);
    // Only the part of the bar above or below pc counts: a high of 10 with pc at 12 gives u = -2,
    // which is clamped to 0 and adds nothing to su.
    int32_t u = Sub32(h[i], pc[i]);
    int32_t d = Sub32(pc[i], l[i]);
    up[i] = u < 0 ? 0 : u;
    dn[i] = d < 0 ? 0 : d;
  }
  std::vector<int32_t> sho(count), sol(count), su(count), sd(count);
  Sum(ho.data(), count, n, sho.data());
  Sum(ol.data(), count, n, sol.data());
  Sum(up.data(), count, n, su.data());
  Sum(dn.data(), count, n, sd.data());
  for (int i = 0; i < count; ++i) {
    // A window whose denominator sums to 0 gets 0 instead of a division.
    ar_[i] = sol[i] == 0 ? 0 : RatioD(sho[i], sol[i]);
    br_[i] = sd[i] == 0 ? 0 : RatioD(su[i], sd[i]);
  }

  WidenRange(ar_);
  WidenRange(br_);
  FixFlatRange();
}

void CArbrIndex::Draw(platform::DeviceContext* dc) {
  DrawSeriesLines(dc, {&ar_, &br_});
}

void CArbrIndex::DrawValues(platform::DeviceContext* dc, int cursor) {
  DrawCaption(dc, cursor, {{"AR=%.1f", &ar_}, {"BR=%.1f", &br_}}, {CaptionCell::Third, 0.45, false});
}

std::u16string CArbrIndex::GetName() const {
  return NameWithParams("ARBR", 1);
}

}  // namespace charts
