/*
 * Computes PSY, the percentage of rising closes among the last n bars, where n is the first
 * parameter, and draws it as one line. If n is not above 0, the series stays all zero.
 */
#include "charts/PsyIndex.h"

#include "charts/IntMath.h"

namespace charts {

CPsyIndex::CPsyIndex() {
  SetParams(12, 0, 0, 0);
}

void CPsyIndex::Compute(const KLineBar* bars, int count) {
  bars = BeginCompute(bars, count);
  psy_.fill(0);
  const int n = params_[0];
  if (n > 0) {
    std::vector<int32_t> c = Column(bars, count, &KLineBar::close);
    std::vector<int32_t> pc(count);
    Ref(c.data(), count, 1, pc.data());
    auto rose = [&](int i) { return c[i] > pc[i]; };
    // u counts the rising bars among the last n bars ending at i.
    double u = 0.0;
    for (int i = 0; i < count; ++i) {
      // Until n bars have passed, the count is still divided by n: with n 12 and 3 rises in the
      // first 4 bars, PSY is 25.
      if (i < n) {
        if (rose(i)) u += 1.0;
      } else if (rose(i - n) && !rose(i)) {
        u -= 1.0;
      } else if (!rose(i - n) && rose(i)) {
        u += 1.0;
      }
      psy_[i] = TruncToInt32(u / n * 100.0);
    }
  }

  SetRange(-99999999, 99999999);
  WidenRange(psy_);
  FixFlatRange();
}

void CPsyIndex::Draw(platform::DeviceContext* dc) {
  DrawSeriesLines(dc, {&psy_});
}

void CPsyIndex::DrawValues(platform::DeviceContext* dc, int cursor) {
  DrawCaption(dc, cursor, {{"PSY=%.2f", &psy_}}, {CaptionCell::Third, 0.65, false});
}

std::u16string CPsyIndex::GetName() const {
  return NameWithParams("PSY", 1);
}

}  // namespace charts
