/*
 * Computes the DMI lines. The true range and the directional movements of each bar are summed over
 * params_[0] bars (14 by default) into PDI and MDI. Their normalised difference, averaged over
 * params_[1] bars (6), gives ADX, and ADXR is the mean of ADX and its value m bars earlier.
 * Compute fills all four series before Draw or DrawValues read them.
 */
#include "charts/DmiIndex.h"

#include "charts/IntMath.h"

namespace charts {

// The range lives as long as the object: later histories only widen it.
CDmiIndex::CDmiIndex() {
  SetParams(14, 6, 0, 0);
  SetRange(-99999999, 99999999);
}

void CDmiIndex::Compute(const KLineBar* bars, int count) {
  bars = BeginCompute(bars, count);
  const int n = params_[0];
  const int m = params_[1];
  std::vector<int32_t> h = Column(bars, count, &KLineBar::high);
  std::vector<int32_t> l = Column(bars, count, &KLineBar::low);
  std::vector<int32_t> c = Column(bars, count, &KLineBar::close);
  std::vector<int32_t> pc(count), ph(count), pl(count);
  Ref(c.data(), count, 1, pc.data());
  Ref(h.data(), count, 1, ph.data());
  Ref(l.data(), count, 1, pl.data());

  std::vector<int32_t> hl(count), hpc(count), lpc(count), t(count), tr(count), dmp(count), dmm(count);
  for (int i = 0; i < count; ++i) {
    hl[i] = Sub32(h[i], l[i]);
    hpc[i] = Abs32(Sub32(h[i], pc[i]));
    lpc[i] = Abs32(Sub32(l[i], pc[i]));
    int32_t hd = Sub32(h[i], ph[i]);
    int32_t ld = Sub32(pl[i], l[i]);
    // Only the larger positive move counts, and a tie counts for neither: a high up 5 and a low
    // down 5 give 0 to both, while a high up 3 with the low up 2 gives dmp 3.
    dmp[i] = (hd > 0 && hd > ld) ? hd : 0;
    dmm[i] = (ld > 0 && ld > hd) ? ld : 0;
  }
  MaxSeries(hl.data(), hpc.data(), count, t.data());
  // Two pairwise maxima give the largest of the three ranges for each bar.
  MaxSeries(t.data(), lpc.data(), count, tr.data());

  std::vector<int32_t> str(count), sp(count), sm(count), dx(count), ref(count);
  Sum(tr.data(), count, n, str.data());
  Sum(dmp.data(), count, n, sp.data());
  Sum(dmm.data(), count, n, sm.data());
  for (int i = 0; i < count; ++i) {
    pdi_[i] = str[i] == 0 ? 0 : RatioF(sp[i], str[i]);
    mdi_[i] = str[i] == 0 ? 0 : RatioF(sm[i], str[i]);
    int32_t total = Add32(pdi_[i], mdi_[i]);
    // Both divisions are guarded, so a window with no range or no movement yields 0.
    dx[i] = total == 0 ? 0 : Abs32(RatioF(Sub32(pdi_[i], mdi_[i]), total));
  }
  Ma(dx.data(), count, m, adx_.data());
  Ref(adx_.data(), count, m, ref.data());
  for (int i = 0; i < count; ++i) adxr_[i] = Div32(Add32(adx_[i], ref[i]), 2);

  WidenRange(pdi_);
  WidenRange(mdi_);
  WidenRange(adx_);
  WidenRange(adxr_);
  FixFlatRange();
}

void CDmiIndex::Draw(platform::DeviceContext* dc) {
  DrawSeriesLines(dc, {&pdi_, &mdi_, &adx_, &adxr_});
}

void CDmiIndex::DrawValues(platform::DeviceContext* dc, int cursor) {
  DrawCaption(dc, cursor, {{"PDI=%.1f", &pdi_}, {"MDI=%.1f", &mdi_}, {"ADX=%.1f", &adx_}, {"ADXR=%.1f", &adxr_}},
              {CaptionCell::Quarter, 0.45, false});
}

std::u16string CDmiIndex::GetName() const {
  return NameWithParams("DMI", 2);
}

}  // namespace charts
