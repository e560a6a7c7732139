#include "charts/BarTimeText.h"

#include <cstdio>
#include <string>

#include "platform/base/CodePage.h"
#include "platform/base/Time.h"
#include "session/TextHelpers.h"

namespace charts {

platform::WString FormatBarTime(uint32_t serverTime, int32_t periodKind) {
  // The converted time, shown in the device's local time, reads as the
  // market's clock.
  int64_t deviceTime = 0;
  session::FromServerTime(deviceTime, serverTime, 0);
  const platform::LocalTime t = platform::UtcToLocal(deviceTime);
  char text[48];
  if (periodKind == 2 || periodKind == 3)
    std::snprintf(text, sizeof text, "%.2d-%.2d %.2d:%.2d", t.month, t.day, t.hour, t.minute);
  else if (periodKind == 7)
    std::snprintf(text, sizeof text, "%d\xE5\xB9\xB4", t.year);  // 年
  else
    std::snprintf(text, sizeof text, "%d-%.2d-%.2d", t.year, t.month, t.day);
  return platform::Utf8ToWide(text);
}

}  // namespace charts
