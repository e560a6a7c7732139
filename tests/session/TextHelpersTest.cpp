#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/Time.h"
#include "session/TextHelpers.h"

namespace session {
namespace {

TEST(GbkText, ConvertsBothWaysAndStopsAtTheField) {
  const char gbk[] =
      "\xBB\xC6\xBD\xF0"
      "0812";  // 黄金0812
  EXPECT_EQ(GbkToWide(gbk), u"黄金0812");
  EXPECT_EQ(GbkToWide(""), u"");
  EXPECT_EQ(GbkToWide(static_cast<const char*>(nullptr)), u"");
  // A field without terminator is read to its end, a padded one to its zero.
  EXPECT_EQ(GbkToWide(std::string_view("\xBB\xC6\xBD\xF0", 4)), u"黄金");
  EXPECT_EQ(GbkToWide(std::string_view("ab\0cd", 5)), u"ab");

  EXPECT_EQ(WideToGbk(u""), nullptr);
  auto bytes = WideToGbk(u"黄金0812");
  ASSERT_NE(bytes, nullptr);
  EXPECT_STREQ(bytes.get(), gbk);
  // Characters that take more bytes in GBK than units in UTF-16 still fit.
  platform::WString many(500, u'银');
  auto wide = WideToGbk(many);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::strlen(wide.get()), 1000u);
  EXPECT_EQ(GbkToWide(wide.get()), many);
}

TEST(ServerTime, ConvertsFromDeviceTimeAndTruncatesDays) {
  EXPECT_EQ(ToServerTime(0, 8), 2209017600u);
  EXPECT_EQ(ToServerTime(0, 0), kServerEpochOffset);
  EXPECT_EQ(ToServerTime(0, -5), kServerEpochOffset - 5 * 3600u);
  // The sum wraps modulo 2^32.
  EXPECT_EQ(ToServerTime(2100000000, 0), static_cast<uint32_t>(2100000000ull + kServerEpochOffset));
  EXPECT_EQ(TruncateToDay(86399), 0u);
  EXPECT_EQ(TruncateToDay(86400), 86400u);
  EXPECT_EQ(TruncateToDay(0xFFFFFFFFu), 0xFFFFFFFFu / 86400u * 86400u);
}

TEST(ServerTime, BackToDeviceTimeUsesTheDeviceBiasNotTheZoneHours) {
  platform::SetTimeZoneBiasForTests(-480);
  int64_t t = 12345;
  FromServerTime(t, 2208988800u, 8);
  EXPECT_EQ(t, 4294938496);  // -28,800 in the low 32 bits, high word 0
  FromServerTime(t, 2208988800u, -3);
  EXPECT_EQ(t, 4294938496);
  // A market clock time of 2008-08-08 09:30 reads as 09:30 in device local time.
  uint32_t server = ToServerTime(1218159000, 8);  // 01:30 UTC
  FromServerTime(t, server, 8);
  platform::LocalTime local = platform::UtcToLocal(t);
  EXPECT_EQ(local.hour, 9);
  EXPECT_EQ(local.minute, 30);
  platform::SetTimeZoneBiasForTests(std::nullopt);
}

}  // namespace
}  // namespace session
