#include "charts/BarTimeText.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/base/CodePage.h"
#include "session/TextHelpers.h"

namespace charts {

platform::WString FormatBarTime(uint32_t serverTime, int32_t periodKind) {
  // Server times count seconds in the market's own clock. The device shows a
  // converted time in its local zone, which cancels the zone bias that the
  // conversion adds: the calendar fields are those of the market clock.
  const time_t t = static_cast<time_t>(static_cast<int64_t>(serverTime) - session::kServerEpochOffset);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return {};
  const int year = tm.tm_year + 1900, month = tm.tm_mon + 1;
  char text[48];
  if (periodKind == 2 || periodKind == 3)
    std::snprintf(text, sizeof text, "%.2d-%.2d %.2d:%.2d", month, tm.tm_mday, tm.tm_hour, tm.tm_min);
  else if (periodKind == 7)
    std::snprintf(text, sizeof text, "%d\xE5\xB9\xB4", year);  // 年
  else
    std::snprintf(text, sizeof text, "%d-%.2d-%.2d", year, month, tm.tm_mday);
  return platform::Utf8ToWide(text);
}

}  // namespace charts
