/*
 * Computes on-balance volume as a running total of each bar's volume. The volume is added when the
 * close rises, subtracted when it falls and ignored when it is unchanged, and the total is drawn
 * as one line.
 */
#include "charts/ObvIndex.h"

#include "charts/IntMath.h"

namespace charts {

CObvIndex::CObvIndex() {
  // Set only here and not in Compute, so each Compute widens the range that earlier ones left.
  SetRange(-99999999, 99999999);
}

void CObvIndex::Compute(const KLineBar* bars, int count) {
  bars = BeginCompute(bars, count);
  std::vector<int32_t> c = Column(bars, count, &KLineBar::close);
  std::vector<int32_t> v = Column(bars, count, &KLineBar::volume);
  std::vector<int32_t> pc(count), s(count);
  Ref(c.data(), count, 1, pc.data());
  // Bar 0 is compared with itself, so it adds nothing.
  for (int i = 0; i < count; ++i) s[i] = c[i] > pc[i] ? v[i] : c[i] < pc[i] ? Neg32(v[i]) : 0;
  Sum(s.data(), count, 0, obv_.data());

  WidenRange(obv_);
  FixFlatRange();
}

void CObvIndex::Draw(platform::DeviceContext* dc) {
  DrawSeriesLines(dc, {&obv_});
}

void CObvIndex::DrawValues(platform::DeviceContext* dc, int cursor) {
  DrawCaption(dc, cursor, {{"diff=%.2f", &obv_}}, {CaptionCell::Third, 0.6, true});
}

std::u16string CObvIndex::GetName() const {
  return u"OBV";
}

}  // namespace charts
