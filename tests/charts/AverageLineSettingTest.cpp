/*
 * Tests the average-line settings file and the moving average. The fixture gives each test its own
 * temporary folder, named by process id and test name and removed afterwards. It writes and reads
 * the file's raw bytes so that load and save are checked against exact layouts.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "charts/AverageLineSetting.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"

namespace {

using charts::AverageLineSetting;
using charts::KLineBar;

class AverageSetFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("charts_avg_" + std::to_string(getpid()) + "_" +
                                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = platform::Utf8ToWide((dir_ / "AverageSet.dat").string());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void WriteRaw(const std::string& bytes) { std::ofstream(platform::NativePath(path_), std::ios::binary) << bytes; }
  std::string ReadRaw() {
    std::string s;
    platform::ReadWholeFile(path_, s);
    return s;
  }
  std::filesystem::path dir_;
  platform::WString path_;
};

TEST_F(AverageSetFile, RecordsAreNineBytesLittleEndianWithTrailingBytesIgnored) {
  // Two records and two stray bytes: 20 bytes hold two settings.
  std::string raw = std::string("\x01\x05\x00\x00\x00\xFF\x00\xFF\x00", 9) +
                    std::string("\x00\xFE\xFF\xFF\xFF\x78\x56\x34\x12", 9) + "xy";
  WriteRaw(raw);
  std::vector<AverageLineSetting> list = {{1, 99, 0}};  // loading appends
  charts::LoadAverageSettingsFile(path_, list);
  ASSERT_EQ(list.size(), 3u);
  // As the expectations show, each record is a flag byte, a 4-byte period and a 4-byte value.
  // Bytes FE FF FF FF read as period -2.
  EXPECT_EQ(list[1], (AverageLineSetting{1, 5, 0x00FF00FF}));
  EXPECT_EQ(list[2], (AverageLineSetting{0, -2, 0x12345678}));

  // Saving writes the records back byte for byte, the disabled one included.
  list.erase(list.begin());
  ASSERT_TRUE(charts::SaveAverageSettingsFile(path_, list));
  // The 18 bytes are the two records without "xy", so the stray bytes were not kept.
  EXPECT_EQ(ReadRaw(), raw.substr(0, 18));
}

TEST_F(AverageSetFile, MissingFileAddsNothingAndEmptyListTruncates) {
  std::vector<AverageLineSetting> list;
  charts::LoadAverageSettingsFile(path_, list);
  EXPECT_TRUE(list.empty());
  WriteRaw("123456789");
  ASSERT_TRUE(charts::SaveAverageSettingsFile(path_, {}));
  EXPECT_EQ(ReadRaw(), "");
  // A folder that does not exist cannot take the file: a failure, not a success.
  platform::WString bad = platform::Utf8ToWide((dir_ / "no" / "such" / "AverageSet.dat").string());
  EXPECT_FALSE(charts::SaveAverageSettingsFile(bad, {{1, 5, 0}}));
}

TEST(MovingAverage, ZerosUntilThePeriodThenTruncatedMeans) {
  std::vector<KLineBar> bars(6);
  const int32_t closes[] = {10, 11, 13, -7, 8, 2147483647};
  for (size_t i = 0; i < bars.size(); ++i) bars[i].close = closes[i];
  struct Case {
    int32_t period;
    bool drawn;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {1, true, {10, 11, 13, -7, 8, 2147483647}},
      // The 32-bit sums wrap: 8 + 2147483647 and 13 - 7 + 8 + 2147483647 overflow.
      {2, true, {0, 10, 12, 3, 0, -1073741820}},
      {4, true, {0, 0, 0, 6, 6, -536870908}},
      {7, true, {0, 0, 0, 0, 0, 0}},
      {0, false, {0, 0, 0, 0, 0, 0}},
      {-3, false, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    // Prefilling with 12345 proves every slot is written, including the zeros for period 7 and for
    // the refused periods 0 and -3.
    std::vector<int32_t> out(bars.size(), 12345);
    EXPECT_EQ(charts::CalcMovingAverage(bars.data(), bars.size(), c.period, out.data()), c.drawn);
    EXPECT_EQ(out, c.expected);
  }
}

}  // namespace
