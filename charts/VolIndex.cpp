#include "charts/VolIndex.h"

#include <algorithm>

namespace charts {

CVolIndex::CVolIndex() = default;

void CVolIndex::Compute(const KLineBar* bars, int count) {
  bars = BeginCompute(bars, count);
  std::copy(bars, bars + count, bars_.begin());
}

std::u16string CVolIndex::GetName() const {
  return u"VOL";
}

}  // namespace charts
