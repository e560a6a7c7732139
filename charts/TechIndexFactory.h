#pragma once
#include <memory>

#include "charts/TechIndex.h"

namespace charts {

// Indicator types: 0 VOL, 1 KDJ, 2 MACD, 3 RSI, 4 BIAS, 5 PSY, 6 DMI, 7 W%R,
// 8 ARBR, 9 VR, 10 CR, 11 OBV. Any other type gives null.
constexpr int kTechIndexTypeCount = 12;
std::unique_ptr<CTechIndex> CreateTechIndex(int type);

}  // namespace charts
