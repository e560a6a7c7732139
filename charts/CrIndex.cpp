/*
 * Computes the CR ratio from each bar's high and low against the previous bar's mid price, summed
 * over params_[0] bars, then three averages of CR shifted right. The range set in the constructor
 * is only widened by Compute.
 */
#include "charts/CrIndex.h"

#include "charts/IntMath.h"

namespace charts {

CCrIndex::CCrIndex() {
  SetParams(26, 5, 10, 20);
  SetRange(-99999999, 99999999);
}

void CCrIndex::Compute(const KLineBar* bars, int count) {
  bars = BeginCompute(bars, count);
  const int n = params_[0];
  std::vector<int32_t> h = Column(bars, count, &KLineBar::high);
  std::vector<int32_t> l = Column(bars, count, &KLineBar::low);
  std::vector<int32_t> c = Column(bars, count, &KLineBar::close);
  std::vector<int32_t> mid(count), pm(count), ha(count), lb(count), a(count), b(count), sa(count), sb(count);
  // The mid price adds low, high and close with 32-bit wrap before the division by 3.
  for (int i = 0; i < count; ++i) mid[i] = Div32(Add32(Add32(l[i], h[i]), c[i]), 3);
  Ref(mid.data(), count, 1, pm.data());
  for (int i = 0; i < count; ++i) {
    ha[i] = Sub32(h[i], pm[i]);
    lb[i] = Sub32(pm[i], l[i]);
  }
  MaxConst(ha.data(), count, 0, a.data());
  MaxConst(lb.data(), count, 0, b.data());
  Sum(a.data(), count, n, sa.data());
  Sum(b.data(), count, n, sb.data());
  // A window where sb is 0 gives 0, not a division.
  for (int i = 0; i < count; ++i) cr_[i] = sb[i] == 0 ? 0 : RatioD(sa[i], sb[i]);

  // Each average is shifted right by 0.4 of its period plus one bar.
  std::vector<int32_t> avg(count);
  Series* out[3] = {&ma1_, &ma2_, &ma3_};
  for (int k = 0; k < 3; ++k) {
    const int m = params_[k + 1];
    Ma(cr_.data(), count, m, avg.data());
    // With the default periods of 5, 10 and 20, the shifts are 3, 5 and 9 bars.
    Ref(avg.data(), count, TruncToInt32(m * 0.4 + 1.0), out[k]->data());
  }

  WidenRange(cr_);
  WidenRange(ma1_);
  WidenRange(ma2_);
  WidenRange(ma3_);
  FixFlatRange();
}

void CCrIndex::Draw(platform::DeviceContext* dc) {
  DrawSeriesLines(dc, {&cr_, &ma1_, &ma2_, &ma3_});
}

void CCrIndex::DrawValues(platform::DeviceContext* dc, int cursor) {
  DrawCaption(dc, cursor, {{"CR=%0.1f", &cr_}, {"CRMA=%0.1f", &ma1_}, {"CRMA=%0.1f", &ma2_}, {"CRMA=%0.1f", &ma3_}},
              {CaptionCell::Quarter, 0.45, false, 10});
}

std::u16string CCrIndex::GetName() const {
  return NameWithParams("CR", 4);
}

}  // namespace charts
