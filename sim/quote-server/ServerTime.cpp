/*
 * Converts between calendar dates and server time (seconds since 1900) by counting days from 1970
 * and adding the fixed offset between the two epochs. Parsing and formatting both go through these
 * conversions.
 */
#include "sim/quote-server/ServerTime.h"

#include <chrono>
#include <cstdio>

namespace sim {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (the usual civil
// calendar algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the previous year, so each year runs from March and
  // the leap day falls last.
  y -= m <= 2;
  // Floor division, so years before 0 fall into the right 400-year era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // The month shift is undone here: a January or February result moves back to the following year.
  return CivilDate{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

}  // namespace

uint32_t ServerTimeOf(int year, int month, int day, int hour, int minute, int second) {
  int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Example: 1970-01-01 00:00 gives days 0 and t 2208988800.
  int64_t t = days * kSecondsPerDay + hour * 3600 + minute * 60 + second + kEpoch1900To1970;
  return static_cast<uint32_t>(t);
}

uint32_t ServerTimeNow(int zoneHours) {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return static_cast<uint32_t>(now.count() + zoneHours * 3600 + kEpoch1900To1970);
}

CivilDate DateOf(uint32_t serverTime) {
  int64_t days = (static_cast<int64_t>(serverTime) - kEpoch1900To1970);
  // Rounds toward minus infinity, so times before 1970 land on the day they belong to.
  days = (days >= 0 ? days : days - (kSecondsPerDay - 1)) / kSecondsPerDay;
  return CivilFromDays(days);
}

bool ParseServerTime(const char* text, uint32_t& out) {
  int y, mo, d, h, mi, s = 0;
  char sep;
  int n = std::sscanf(text, "%4d-%2d-%2d%c%2d:%2d:%2d", &y, &mo, &d, &sep, &h, &mi, &s);
  if (n < 6 || (sep != 'T' && sep != ' ')) return false;
  // The year limit keeps seconds since 1900 below 2^32, which is passed early in 2036.
  if (y < 1900 || y > 2035 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 ||
      s > 59)
    return false;
  out = ServerTimeOf(y, mo, d, h, mi, s);
  return true;
}

std::string FormatServerTime(uint32_t serverTime) {
  const CivilDate date = DateOf(serverTime);
  // The 1970 offset is a whole number of days, so this remainder is the second of the day.
  const uint32_t second = serverTime % kSecondsPerDay;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02u:%02u:%02u", date.year, date.month, date.day, second / 3600,
                second / 60 % 60, second % 60);
  return text;
}

}  // namespace sim
