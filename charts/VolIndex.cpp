#include "charts/VolIndex.h"

#include <algorithm>

#include "charts/IntMath.h"

namespace charts {

CVolIndex::CVolIndex() = default;

void CVolIndex::Compute(const KLineBar* bars, int count) {
  bars = BeginCompute(bars, count);
  std::copy(bars, bars + count, bars_.begin());
}

void CVolIndex::Draw(platform::DeviceContext* dc) {
  if (dc == nullptr) return;
  const int first = FirstVisible();
  maxVolume_ = 1;
  for (int i = first; i < barCount_; ++i) maxVolume_ = std::max(maxVolume_, static_cast<uint32_t>(bars_[i].volume));

  dc->SetBkColor(0);
  platform::Pen old = dc->SelectPen(platform::Pen::Solid(1, 0x0000FF));
  const int bottom = paneBottom_ - 1;
  for (int i = first; i < barCount_; ++i) {
    const KLineBar& b = bars_[i];
    const int k = i - first;
    const int left = TruncToInt32(static_cast<float>(k) * barWidth_ + static_cast<float>(bodyGap_));
    const int right = TruncToInt32(static_cast<float>(k + 1) * barWidth_);
    // Unsigned like the volumes; the product is taken in 64 bits because the
    // pane height times a large volume does not fit in 32.
    const uint64_t scaled =
        static_cast<uint64_t>(static_cast<uint32_t>(paneHeight_)) * static_cast<uint32_t>(b.volume) / maxVolume_;
    const int top = static_cast<int>(static_cast<uint32_t>(paneBottom_) - static_cast<uint32_t>(scaled));
    if (b.close < b.open) {
      dc->FillSolidRect({left, top, right, bottom}, 0xFFFF00);
    } else {
      dc->MoveTo(left, bottom);
      dc->LineTo(left, top);
      dc->LineTo(right, top);
      dc->LineTo(right, bottom);
    }
  }
  dc->SelectPen(old);
  dc->SetBkColor(0);
}

// Volume has no caption: the band is left alone.
void CVolIndex::DrawValues(platform::DeviceContext*, int) {}

std::u16string CVolIndex::GetName() const {
  return u"VOL";
}

}  // namespace charts
