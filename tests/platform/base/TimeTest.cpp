/*
 * Checks how the time zone's standard bias is read from TZ or from a test override, and how
 * UtcToLocal and LocalToUtc convert with that bias all year, ignoring daylight saving. The fixture
 * saves TZ on the first SetTz call and restores it, clearing the override, after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/base/Time.h"

namespace platform {
namespace {

class TimeTest : public ::testing::Test {
 protected:
  // The override is cleared first. tzset makes the C library read the restored TZ again, so later
  // tests see the machine's zone.
  void TearDown() override {
    SetTimeZoneBiasForTests(std::nullopt);
    if (savedTz_)
      ::setenv("TZ", savedTz_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  // Only the first call saves TZ, so a loop of SetTz calls restores the value from before the test
  // rather than one set by the test.
  void SetTz(const char* tz) {
    if (!saved_) {
      saved_ = true;
      if (const char* old = std::getenv("TZ")) savedTz_ = old;
    }
    ::setenv("TZ", tz, 1);
  }
  bool saved_ = false;
  std::optional<std::string> savedTz_;
};

TEST_F(TimeTest, StandardBiasFromTheMachineZoneWithoutDaylight) {
  struct Case {
    const char* tz;
    int bias;
  } cases[] = {
      {"UTC0", 0},
      {"CST-8", -480},                         // China: UTC = local - 8 h
      {"EST5EDT,M3.2.0,M11.1.0", 300},         // daylight part ignored
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600},  // southern hemisphere
      {"IST-5:30", -330},
  };
  for (const auto& c : cases) {
    SetTz(c.tz);
    EXPECT_EQ(TimeZoneStandardBiasMinutes(), c.bias) << c.tz;
  }
  // The override wins over TZ: with the zone set to UTC the bias is still -480.
  SetTimeZoneBiasForTests(-480);
  SetTz("UTC0");
  EXPECT_EQ(TimeZoneStandardBiasMinutes(), -480);
}

// With bias -480 local = utc + 480*60; for utc 0 that is 28800 s, 1970-01-01 08:00, a Thursday
// (dayOfWeek 4, where 0 is Sunday). The last case gives local seconds 4294938496 + 28800 = 2^32.
TEST_F(TimeTest, LocalTimeAppliesTheStandardBiasAllYear) {
  SetTimeZoneBiasForTests(-480);
  struct Case {
    int64_t utc;
    LocalTime local;
  } cases[] = {
      {0, {1970, 1, 1, 8, 0, 0, 4}},
      {-28800, {1970, 1, 1, 0, 0, 0, 4}},
      {-28801, {1969, 12, 31, 23, 59, 59, 3}},
      {951782400 - 28800, {2000, 2, 29, 0, 0, 0, 2}},  // leap day
      {1215993600 + 3600, {2008, 7, 14, 9, 0, 0, 1}},  // summer: no daylight shift
      {4294938496LL, {2106, 2, 7, 6, 28, 16, 0}},
  };
  for (const auto& c : cases) {
    LocalTime t = UtcToLocal(c.utc);
    EXPECT_EQ(t.year, c.local.year) << c.utc;
    EXPECT_EQ(t.month, c.local.month) << c.utc;
    EXPECT_EQ(t.day, c.local.day) << c.utc;
    EXPECT_EQ(t.hour, c.local.hour) << c.utc;
    EXPECT_EQ(t.minute, c.local.minute) << c.utc;
    EXPECT_EQ(t.second, c.local.second) << c.utc;
    EXPECT_EQ(t.dayOfWeek, c.local.dayOfWeek) << c.utc;
    EXPECT_EQ(LocalToUtc(t), c.utc) << c.utc;
  }
  // Carry-over of out-of-range fields.
  EXPECT_EQ(LocalToUtc({2008, 13, 1, 0, 0, 0, 0}), LocalToUtc({2009, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(LocalToUtc({2008, 1, 1, 0, 60, 0, 0}), LocalToUtc({2008, 1, 1, 1, 0, 0, 0}));
  EXPECT_EQ(LocalToUtc({2008, 3, 0, 0, 0, 0, 0}), LocalToUtc({2008, 2, 29, 0, 0, 0, 0}));

  int64_t now = UtcNowSeconds();
  // Compared with time(nullptr) within 2 s, allowing for a second boundary between the two reads.
  EXPECT_NEAR(static_cast<double>(now), static_cast<double>(std::time(nullptr)), 2.0);
}

}  // namespace
}  // namespace platform
