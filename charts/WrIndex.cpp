/*
 * Computes Williams %R over n bars (params_[0], 14 by default) from the n-bar highest high, lowest
 * low and the close. Draw shows it as one line and DrawValues as a caption.
 */
#include "charts/WrIndex.h"

#include "charts/IntMath.h"

namespace charts {

CWrIndex::CWrIndex() {
  SetParams(14, 0, 0, 0);
}

void CWrIndex::Compute(const KLineBar* bars, int count) {
  bars = BeginCompute(bars, count);
  const int n = params_[0];
  std::vector<int32_t> h = Column(bars, count, &KLineBar::high);
  std::vector<int32_t> l = Column(bars, count, &KLineBar::low);
  std::vector<int32_t> c = Column(bars, count, &KLineBar::close);
  std::vector<int32_t> hh(count), ll(count);
  Hhv(h.data(), count, n, hh.data());
  // A flat window, where hh equals ll, yields 0 in the loop below instead of dividing by zero.
  Llv(l.data(), count, n, ll.data());
  // Runs from 0 (close at the high) down to -100 (close at the low).
  for (int i = 0; i < count; ++i)
    wr_[i] = hh[i] == ll[i] ? 0 : RatioF(Sub32(hh[i], c[i]), Sub32(hh[i], ll[i]), -100.0f);

  // The range is reset on every Compute before widening, so it follows only the current bars.
  SetRange(-99999999, 99999999);
  WidenRange(wr_);
  FixFlatRange();
}

void CWrIndex::Draw(platform::DeviceContext* dc) {
  DrawSeriesLines(dc, {&wr_});
}

void CWrIndex::DrawValues(platform::DeviceContext* dc, int cursor) {
  DrawCaption(dc, cursor, {{"K=%.2f", &wr_}}, {CaptionCell::WholeBand, 0.65, false});
}

std::u16string CWrIndex::GetName() const {
  return NameWithParams("W%R", 1);
}

}  // namespace charts
