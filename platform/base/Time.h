#pragma once
// Device time: UTC now, the time-zone bias and local time.
//
// The device shows time in its local time, which is UTC minus its standard
// time-zone bias (UTC = local + bias, in minutes). Daylight saving is never
// applied, so local times here read the same all year round; programs that
// turn a market's clock time into UTC with the bias rely on that.
#include <cstdint>
#include <optional>

namespace platform {

// Seconds since 1970-01-01 00:00 UTC.
int64_t UtcNowSeconds();

// The standard (non-daylight) bias of the machine's time zone (TZ setting or
// the system's zone), in minutes: -480 for China Standard Time.
int TimeZoneStandardBiasMinutes();

// Fixes the bias for tests; std::nullopt returns to the machine's zone.
void SetTimeZoneBiasForTests(std::optional<int> biasMinutes);

struct LocalTime {
  int year = 1970;
  int month = 1;      // 1..12
  int day = 1;        // 1..31
  int hour = 0;       // 0..23
  int minute = 0;     // 0..59
  int second = 0;     // 0..59
  int dayOfWeek = 4;  // 0 = Sunday
};

// UTC seconds as the device's local time (UTC minus the standard bias).
LocalTime UtcToLocal(int64_t utcSeconds);
// The inverse: a local time (its dayOfWeek ignored) as UTC seconds. Fields
// out of range carry over (minute 60 is the next hour).
int64_t LocalToUtc(const LocalTime& local);
LocalTime LocalNow();

}  // namespace platform
