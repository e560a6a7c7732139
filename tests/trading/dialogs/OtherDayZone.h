#pragma once
// A time zone whose local date differs from the UTC date right now: it is
// local noon there, yesterday or tomorrow. For the date pickers' tests,
// which must tell the local date from the UTC date.
#include <cstdio>
#include <ctime>
#include <string>

namespace orlinthtest {

inline std::string OtherDayTz() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  const int minutes = utc.tm_hour * 60 + utc.tm_min;
  // West of UTC by (minutes + 12 h): yesterday noon; east by (36 h -
  // minutes): tomorrow noon. Both stay within 24 hours.
  const bool west = utc.tm_hour < 12;
  const int offset = west ? minutes + 720 : 2160 - minutes;
  char tz[32];
  std::snprintf(tz, sizeof tz, "<ZZZ>%s%02d:%02d", west ? "" : "-", offset / 60, offset % 60);
  return tz;
}

}  // namespace orlinthtest
