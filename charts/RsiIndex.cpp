/*
 * Computes three RSI lines from closing prices, one for each of the first three parameters. Each
 * line is the smoothed up moves over the smoothed absolute moves, using Sma with weight 1.
 */
#include "charts/RsiIndex.h"

#include "charts/IntMath.h"

namespace charts {

CRsiIndex::CRsiIndex() {
  SetParams(6, 12, 24, 0);
}

void CRsiIndex::Compute(const KLineBar* bars, int count) {
  bars = BeginCompute(bars, count);
  rsi1_.fill(0);
  rsi2_.fill(0);
  rsi3_.fill(0);
  std::vector<int32_t> c = Column(bars, count, &KLineBar::close);
  std::vector<int32_t> pc(count), d(count), up(count), ab(count), su(count), sa(count);
  Ref(c.data(), count, 1, pc.data());
  for (int i = 0; i < count; ++i) {
    d[i] = Sub32(c[i], pc[i]);
    ab[i] = Abs32(d[i]);
  }
  // Up moves are the positive changes; falls become 0.
  MaxConst(d.data(), count, 0, up.data());
  Series* out[3] = {&rsi1_, &rsi2_, &rsi3_};
  for (int k = 0; k < 3; ++k) {
    // With period 6, each step is (move + 5 × previous) / 6.
    Sma(up.data(), count, params_[k], 1, su.data());
    Sma(ab.data(), count, params_[k], 1, sa.data());
    // A bar with no smoothed movement gets 0 instead of a division by zero.
    for (int i = 0; i < count; ++i) (*out[k])[i] = sa[i] == 0 ? 0 : RatioF(su[i], sa[i]);
  }

  // Reset before widening, so each Compute takes its range from its own data.
  SetRange(0, 100000000);
  WidenRange(rsi1_);
  WidenRange(rsi2_);
  WidenRange(rsi3_);
  FixFlatRange();
}

void CRsiIndex::Draw(platform::DeviceContext* dc) {
  DrawSeriesLines(dc, {&rsi1_, &rsi2_, &rsi3_});
}

void CRsiIndex::DrawValues(platform::DeviceContext* dc, int cursor) {
  DrawCaption(dc, cursor, {{"RSI1=%.2f", &rsi1_}, {"RSI2=%.2f", &rsi2_}, {"RSI3=%.2f", &rsi3_}},
              {CaptionCell::Third, 0.65, false});
}

std::u16string CRsiIndex::GetName() const {
  return NameWithParams("RSI", 3);
}

}  // namespace charts
