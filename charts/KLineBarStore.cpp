#include "charts/KLineBarStore.h"

#include <algorithm>
#include <cstring>

#include "charts/IntMath.h"

namespace charts {

uint16_t KLineBarStore::MergeBars(KLineBar* bars, uint16_t count) const {
  if (multiplier_ <= 1 || count == 0 || bars == nullptr) return count;
  uint64_t base;
  switch (periodKind_) {
    case kPeriodMinute:
      base = 60;
      break;
    case kPeriodFiveMinutes:
      base = 300;
      break;
    case kPeriodDay:
      base = 86400;
      break;
    default:
      return count;
  }
  // 64 bits: a large multiplier must not wrap the unit to a small number.
  const uint64_t unit = base * static_cast<uint64_t>(multiplier_);

  // Folding in place is safe: the write position never passes the read
  // position, so every bar is read before its slot can be overwritten.
  size_t out = 0;
  uint64_t group = bars[0].time / unit;
  for (size_t in = 1; in < count; ++in) {
    const KLineBar& b = bars[in];
    uint64_t g = b.time / unit;
    if (g != group) {
      ++out;
      bars[out] = b;
      group = g;
      continue;
    }
    KLineBar& acc = bars[out];
    acc.high = std::max(acc.high, b.high);
    acc.low = std::min(acc.low, b.low);
    acc.close = b.close;
    acc.openInterest = b.openInterest;
    acc.volume = Add32(acc.volume, b.volume);
    acc.summedValue = Add32(acc.summedValue, b.summedValue);
    acc.averagedValue = Div32(Add32(acc.averagedValue, b.averagedValue), 2);
  }
  return static_cast<uint16_t>(out + 1);
}

void KLineBarStore::AppendBars(const KLineBar* bars, size_t count) {
  if (bars != nullptr && count > 0) {
    if (barCount_ + count <= kCapacity) {
      std::copy(bars, bars + count, bars_.begin() + barCount_);
      barCount_ = static_cast<uint16_t>(barCount_ + count);
    } else if (count >= kCapacity) {
      std::copy(bars + (count - kCapacity), bars + count, bars_.begin());
      barCount_ = kCapacity;
    } else {
      size_t keep = kCapacity - count;  // newest stored bars that stay
      std::copy(bars_.begin() + (barCount_ - keep), bars_.begin() + barCount_, bars_.begin());
      std::copy(bars, bars + count, bars_.begin() + keep);
      barCount_ = kCapacity;
    }
  }
  CalcPriceRange();
}

void KLineBarStore::CalcPriceRange() {
  highestHigh_ = kNoHigh;
  lowestLow_ = kNoLow;
  for (uint16_t i = 0; i < barCount_; ++i) {
    if (bars_[i].high > highestHigh_) highestHigh_ = bars_[i].high;
    if (bars_[i].low < lowestLow_) lowestLow_ = bars_[i].low;
  }
}

}  // namespace charts
