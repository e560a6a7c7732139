#include "platform/base/Time.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace platform {
namespace {

constexpr int kNoOverride = 1 << 30;
std::atomic<int> biasOverride{kNoOverride};

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

int64_t UtcNowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

int TimeZoneStandardBiasMinutes() {
  int fixed = biasOverride.load();
  if (fixed != kNoOverride) return fixed;
  // Asking the C library costs a look at the zone file on every call (tzset),
  // and a chart asks for every date it prints: the answer is kept for a second
  // and for as long as TZ reads the same, so a change of either is still seen.
  static std::mutex mutex;
  static bool known = false;
  static std::string knownTz;
  static std::chrono::steady_clock::time_point knownAt;
  static int knownBias = 0;
  std::lock_guard<std::mutex> guard(mutex);
  const char* tz = std::getenv("TZ");
  const std::string tzNow = tz ? std::string(1, '=') + tz : std::string();
  const auto now = std::chrono::steady_clock::now();
  if (known && knownTz == tzNow && now - knownAt < std::chrono::seconds(1)) return knownBias;
  knownTz = tzNow;
  knownAt = now;
  known = true;
  knownBias = 0;
  // The offset of a moment in January or in July that is not daylight time:
  // one of the two is standard time in either hemisphere.
  ::tzset();
  std::time_t wall = std::time(nullptr);
  std::tm t{};
  ::gmtime_r(&wall, &t);
  int year = t.tm_year + 1900;
  for (int month : {1, 7}) {
    std::time_t probe = static_cast<std::time_t>(DaysFromCivil(year, month, 1) * 86400 + 12 * 3600);
    std::tm local{};
    if (::localtime_r(&probe, &local) && local.tm_isdst <= 0) {
      knownBias = static_cast<int>(-local.tm_gmtoff / 60);
      break;
    }
  }
  return knownBias;
}

void SetTimeZoneBiasForTests(std::optional<int> biasMinutes) {
  biasOverride = biasMinutes.value_or(kNoOverride);
}

LocalTime UtcToLocal(int64_t utcSeconds) {
  int64_t local = utcSeconds - static_cast<int64_t>(TimeZoneStandardBiasMinutes()) * 60;
  int64_t days = FloorDiv(local, 86400);
  int64_t secs = local - days * 86400;
  LocalTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(secs / 3600);
  t.minute = static_cast<int>(secs / 60 % 60);
  t.second = static_cast<int>(secs % 60);
  t.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return t;
}

int64_t LocalToUtc(const LocalTime& l) {
  // Months out of range carry into years first, the rest is plain arithmetic.
  int64_t m = l.month - 1;
  int64_t y = l.year + FloorDiv(m, 12);
  m = m - FloorDiv(m, 12) * 12 + 1;
  int64_t days = DaysFromCivil(y, m, 1) + (l.day - 1);
  int64_t local = days * 86400 + int64_t{l.hour} * 3600 + int64_t{l.minute} * 60 + l.second;
  return local + static_cast<int64_t>(TimeZoneStandardBiasMinutes()) * 60;
}

LocalTime LocalNow() {
  return UtcToLocal(UtcNowSeconds());
}

}  // namespace platform
