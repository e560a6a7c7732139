/*
 * Computes KDJ from the bars. RSV places each close between the highest high and lowest low of the
 * last n bars; K smooths RSV, D smooths K, and J is 3K − 2D. Then the indicator draws the three
 * lines and their values at the cursor.
 */
#include "charts/KdjIndex.h"

#include "charts/IntMath.h"

namespace charts {

CKdjIndex::CKdjIndex() {
  // The defaults are an n of 9 and a smoothing length of 3 for both K and D.
  SetParams(9, 3, 3, 0);
}

void CKdjIndex::Compute(const KLineBar* bars, int count) {
  bars = BeginCompute(bars, count);
  k_.fill(0);
  d_.fill(0);
  j_.fill(0);
  const int n = params_[0];
  std::vector<int32_t> h = Column(bars, count, &KLineBar::high);
  std::vector<int32_t> l = Column(bars, count, &KLineBar::low);
  std::vector<int32_t> c = Column(bars, count, &KLineBar::close);
  std::vector<int32_t> hh(count), ll(count), rsv(count);
  Hhv(h.data(), count, n, hh.data());
  Llv(l.data(), count, n, ll.data());
  // When the window is flat (highest equals lowest), RSV is 0 rather than a division by zero.
  for (int i = 0; i < count; ++i) rsv[i] = hh[i] == ll[i] ? 0 : RatioF(Sub32(c[i], ll[i]), Sub32(hh[i], ll[i]));
  Sma(rsv.data(), count, params_[1], 1, k_.data());
  Sma(k_.data(), count, params_[2], 1, d_.data());
  for (int i = 0; i < count; ++i) j_[i] = Sub32(Mul32(3, k_[i]), Mul32(2, d_[i]));

  // The range starts at 0 to 100000000 and widens to cover any K, D or J value outside it.
  SetRange(0, 100000000);
  WidenRange(k_);
  WidenRange(d_);
  WidenRange(j_);
  FixFlatRange();
}

void CKdjIndex::Draw(platform::DeviceContext* dc) {
  DrawSeriesLines(dc, {&k_, &d_, &j_});
}

void CKdjIndex::DrawValues(platform::DeviceContext* dc, int cursor) {
  DrawCaption(dc, cursor, {{"K=%.2f", &k_}, {"D=%.2f", &d_}, {"J=%.2f", &j_}}, {CaptionCell::Third, 0.65, true});
}

std::u16string CKdjIndex::GetName() const {
  return NameWithParams("KDJ", 3);
}

}  // namespace charts
