/*
 * Tests CMarketTimeTable and GetSessionMinute on byte images of the time-table file. The file is a
 * six-byte header whose first two bytes hold the record count, followed by 42-byte records. Each
 * record holds a market number at 0, a code of up to eight bytes at 2, the first session's start
 * and end at 10 and 12, a zone byte at 31 and a 16-bit flag at 40. A record whose code is
 * "FFFFFFFF" stands for a whole market. The flag decides whether Find may still prefer a matching
 * instrument record of that market.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/MarketTimeTable.h"

namespace session {
namespace {

// A record written out byte by byte from the file layout.
std::string RecordBytes(uint16_t market, std::string_view code, uint16_t hasCodeEntries, uint16_t firstStart = 540,
                        int8_t zone = 8) {
  // The market number is written low byte first. The first session defaults to 540..690, and later
  // tests read `firstStart` back to tell which record Find returned.
  std::string r(42, '\0');
  r[0] = static_cast<char>(market);
  r[1] = static_cast<char>(market >> 8);
  r.replace(2, code.size(), code);
  platform::PutU16(&r[10], firstStart);
  platform::PutU16(&r[12], 690);
  r[31] = static_cast<char>(zone);
  platform::PutU16(&r[40], hasCodeEntries);
  return r;
}

// The count is written apart from the records, so a header can announce more or fewer records than
// follow.
std::string FileBytes(uint16_t count, std::initializer_list<std::string> records) {
  std::string f(6, '\0');
  platform::PutU16(&f[0], count);
  for (const auto& r : records) f += r;
  return f;
}

// Traces: with flag 0 the market record wins even though an instrument record follows it. With
// flag 1 the instrument record wins, or the market record if no instrument matches. Of two market
// records with flag 1 the second is returned. An instrument record that comes first is found
// first. With no record of market 1, Find returns 0 and `out` keeps start 0.
TEST(MarketTimeTable, FindPrefersAnInstrumentOnlyWhereTheMarketRecordAllows) {
  struct Case {
    const char* what;
    std::string file;
    uint16_t wantFirstStart;  // tells which record was returned
    int want;
  } cases[] = {
      {"market record without code entries wins over a later instrument",
       FileBytes(2, {RecordBytes(1, "FFFFFFFF", 0, 100), RecordBytes(1, "cu0805", 0, 200)}), 100, 1},
      {"market record with code entries yields to the instrument",
       FileBytes(2, {RecordBytes(1, "FFFFFFFF", 1, 100), RecordBytes(1, "cu0805", 0, 200)}), 200, 1},
      {"market record with code entries and no instrument record",
       FileBytes(2, {RecordBytes(1, "FFFFFFFF", 1, 100), RecordBytes(1, "al0901", 0, 200)}), 100, 1},
      {"the second of two market records",
       FileBytes(2, {RecordBytes(1, "FFFFFFFF", 1, 100), RecordBytes(1, "FFFFFFFF", 1, 300)}), 300, 1},
      {"instrument before its market record",
       FileBytes(2, {RecordBytes(1, "cu0805", 0, 200), RecordBytes(1, "FFFFFFFF", 0, 100)}), 200, 1},
      {"other market only", FileBytes(1, {RecordBytes(2, "FFFFFFFF", 0, 100)}), 0, 0},
  };
  for (const auto& c : cases) {
    CMarketTimeTable table;
    ASSERT_GT(table.LoadFromBytes(c.file), 0) << c.what;
    MarketTimeRecord out;
    EXPECT_EQ(table.Find(1, "cu0805", out), c.want) << c.what;
    EXPECT_EQ(out.SessionStart(0), c.wantFirstStart) << c.what;
  }
  CMarketTimeTable empty;
  MarketTimeRecord out;
  EXPECT_EQ(empty.Find(1, "cu0805", out), 0);
}

// Codes are compared on at most eight bytes. A longer code matches on its first eight bytes, even
// with a zero after them. A shorter code fails and leaves `out` untouched.
TEST(MarketTimeTable, CodesCompareOverEightBytesAtMost) {
  CMarketTimeTable table;
  ASSERT_EQ(table.LoadFromBytes(FileBytes(1, {RecordBytes(1, "ABCDEFGH", 0, 200)})), 1);
  MarketTimeRecord out;
  EXPECT_EQ(table.Find(1, "ABCDEFGHI", out), 1);  // a longer code matches on its first eight
  MarketTimeRecord untouched;
  EXPECT_EQ(table.Find(1, "ABCDEFG", untouched), 0);
  EXPECT_EQ(untouched.ZoneHours(), 0);
  EXPECT_EQ(table.Find(1, std::string_view("ABCDEFGH\0x", 10), out), 1);
}

// The count is the smaller of the header's count and the whole records present: 10 announced with
// 3 present gives 3. A header count of zero gives -1 even when records follow. So does a count of
// 0x0505 with no records, an empty file, or one announced record with only 41 bytes. Count() is 0
// after any failure.
TEST(MarketTimeTable, LoadCountsOnlyWholeRecordsPresent) {
  std::string three = FileBytes(10, {RecordBytes(1, "a", 0), RecordBytes(1, "b", 0), RecordBytes(1, "c", 0)});
  struct Case {
    std::string file;
    int want;
  } cases[] = {
      {three, 3},
      {three + std::string(40, 'x'), 3},
      {FileBytes(0, {RecordBytes(1, "a", 0)}), -1},
      {std::string(6, '\x05'), -1},
      {"", -1},
      {FileBytes(1, {}) + std::string(41, 'x'), -1},
  };
  for (const auto& c : cases) {
    CMarketTimeTable table;
    EXPECT_EQ(table.LoadFromBytes(c.file), c.want) << c.file.size();
    EXPECT_EQ(table.Count(), c.want < 0 ? 0 : c.want);
  }
}

// Loading a missing path returns -1 and creates an empty file there.
TEST(MarketTimeTable, LoadCreatesAMissingFileAndReadsAnExistingOne) {
  auto dir = std::filesystem::temp_directory_path() / ("vq_martimes_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  platform::WString path = platform::Utf8ToWide(dir.string()) + u"\\MarTimesEx.dat";
  CMarketTimeTable table;
  EXPECT_EQ(table.Load(path), -1);
  EXPECT_TRUE(platform::FileExists(path));
  EXPECT_EQ(std::filesystem::file_size(dir / "MarTimesEx.dat"), 0u);
  ASSERT_TRUE(platform::WriteFileAtomic(path, FileBytes(1, {RecordBytes(3, "FFFFFFFF", 0)})));
  EXPECT_EQ(table.Load(path), 1);
  MarketTimeRecord out;
  EXPECT_EQ(table.Find(3, "x", out), 1);
  std::filesystem::remove_all(dir);
}

// GetSessionMinute counts trading minutes before the given minute of the day, with both session
// ends included. 810 gives 150 because the break from 690 to 810 is not counted, and 900 gives
// 240. A minute outside every session gives -1.
TEST(SessionMinute, PositionOnTheTradingDay) {
  MarketTimeRecord r;
  r.SetSession(0, 540, 690);
  r.SetSession(1, 810, 900);
  struct Case {
    int minute, want;
  } cases[] = {{540, 0}, {690, 150}, {700, -1}, {810, 150}, {900, 240}, {1000, -1}, {539, -1}, {0, -1}};
  for (const auto& c : cases) EXPECT_EQ(GetSessionMinute(c.minute, r), c.want) << c.minute;

  // A first session of zero length makes every minute -1, even 850 inside the second session.
  MarketTimeRecord emptyFirst;
  emptyFirst.SetSession(0, 600, 600);
  emptyFirst.SetSession(1, 810, 900);
  for (int m : {0, 600, 850}) EXPECT_EQ(GetSessionMinute(m, emptyFirst), -1) << m;

  MarketTimeRecord night;  // a session across midnight holds no minute
  night.SetSession(0, 1260, 150);
  EXPECT_EQ(GetSessionMinute(1300, night), -1);
  EXPECT_EQ(GetSessionMinute(100, night), -1);

  // Five sessions of 50 minutes start at 0, 100, ..., 400. Minute 450 closes the fifth one: 4 × 50
  // + 50 = 250.
  MarketTimeRecord full;
  for (size_t i = 0; i < 5; ++i)
    full.SetSession(i, static_cast<uint16_t>(100 * i), static_cast<uint16_t>(100 * i + 50));
  EXPECT_EQ(GetSessionMinute(450, full), 250);
}

}  // namespace
}  // namespace session
