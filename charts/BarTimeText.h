#pragma once
// The date text of a bar under the cursor.
#include <cstdint>

#include "platform/base/Strings.h"

namespace charts {

// The bar's start in the market's clock: "2026-12-16" for day, week, month and
// time-share periods, "12-16 09:35" for minute periods and "2026年" for years.
platform::WString FormatBarTime(uint32_t serverTime, int32_t periodKind);

}  // namespace charts
