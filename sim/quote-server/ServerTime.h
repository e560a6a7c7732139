#pragma once
// Server time: seconds since 1900-01-01 00:00 in the market's own clock, and
// the calendar arithmetic the history replies need to align their bars.
#include <cstdint>
#include <string>

namespace sim {

inline constexpr uint32_t kSecondsPerDay = 86400;
inline constexpr int64_t kEpoch1900To1970 = 2208988800;

// Server time of a date and time in the market's clock.
uint32_t ServerTimeOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The current time as the market's clock reads it (zone hours east of UTC).
uint32_t ServerTimeNow(int zoneHours);

struct CivilDate {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};
CivilDate DateOf(uint32_t serverTime);

// 0 Monday ... 6 Sunday (1900-01-01 was a Monday).
inline int WeekdayOf(uint32_t serverTime) {
  return static_cast<int>((serverTime / kSecondsPerDay) % 7);
}
inline uint32_t DayStart(uint32_t serverTime) {
  return serverTime / kSecondsPerDay * kSecondsPerDay;
}
inline int MinuteOfDay(uint32_t serverTime) {
  return static_cast<int>(serverTime % kSecondsPerDay / 60);
}

// Parses "YYYY-MM-DDTHH:MM[:SS]" (or with a space for T). False when malformed.
bool ParseServerTime(const char* text, uint32_t& out);
// The same form, "YYYY-MM-DDTHH:MM:SS", of a server time.
std::string FormatServerTime(uint32_t serverTime);

}  // namespace sim
