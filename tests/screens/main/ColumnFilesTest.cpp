/*
 * Checks the two column files of the quote list against bytes written into a fresh TestFolder.
 * CQuoteColumns reads a catalogue of captioned records and a file of chosen ids, and
 * CColumnWidthTable reads and rewrites pairs of id and width. Each test builds the bytes with U16,
 * Field and Gbk, loads them, and then checks counts, lookups and the bytes saved back.
 */
#include <gtest/gtest.h>

#include "screens/CColumnWidthTable.h"
#include "screens/CQuoteColumns.h"
#include "tests/screens/main/TestFolder.h"

namespace screens {
namespace {

using screenstest::Field;
using screenstest::Gbk;
using screenstest::TestFolder;
using screenstest::U16;

// One catalogue record is the id followed by the GBK caption in a field of width 11.
std::string Title(uint16_t id, const char* caption) {
  return U16(id) + Field(Gbk(caption), 11);
}

TEST(QuoteColumns, CatalogueReadsWholeRecordsUpToFortyOne) {
  TestFolder dir;
  struct Case {
    const char* name;
    int records;
    size_t extraBytes;
    int expected;
  };
  // "trailing part" adds 7 bytes, short of a whole record, and they are skipped; "too many" writes
  // 45 records, of which only 41 are read.
  const Case cases[] = {{"empty", 0, 0, 0}, {"trailing part", 3, 7, 3}, {"too many", 45, 0, 41}};
  for (const auto& c : cases) {
    std::string bytes;
    for (int i = 0; i < c.records; ++i) bytes += Title(static_cast<uint16_t>(i + 1), "列");
    bytes += std::string(c.extraBytes, 'x');
    dir.Write("AllTitle.dat", bytes);
    CQuoteColumns columns;
    EXPECT_EQ(columns.LoadAllTitles(dir.File("AllTitle.dat")), c.expected) << c.name;
    EXPECT_EQ(columns.TitleCount(), c.expected) << c.name;
  }
  // A missing catalogue is created empty.
  CQuoteColumns columns;
  EXPECT_EQ(columns.LoadAllTitles(dir.File("none.dat")), 0);
  EXPECT_TRUE(dir.Exists("none.dat"));
}

TEST(QuoteColumns, ChosenIdsAreCutToTheFileAndToFortyOne) {
  TestFolder dir;
  struct Case {
    const char* name;
    std::string bytes;
    int expectedCount;
    uint16_t lastId;
  };
  // A chosen-id file is a count followed by `present` ids numbered 101, 102 and so on, so the
  // count and the ids in the file can disagree.
  auto ids = [](uint16_t count, int present) {
    std::string b = U16(count);
    for (int i = 1; i <= present; ++i) b += U16(static_cast<uint16_t>(100 + i));
    return b;
  };
  // The count, the whole ids in the file or the cap of 41 sets the column count, whichever is
  // smallest. ids(9, 4) gives 4; ids(50, 50) gives 41, ending at 100 + 41 = 141; a half id after
  // the count is dropped.
  const Case cases[] = {
      {"count 50 with 50 ids", ids(50, 50), 41, 141},
      {"count above the ids present", ids(9, 4), 4, 104},
      {"count 0", ids(0, 3), 0, 0},
      {"a lone byte", std::string(1, '\5'), 0, 0},
      {"a half id after the count", ids(2, 1) + "\x07", 1, 101},
  };
  for (const auto& c : cases) {
    dir.Write("SelfSelectTitle.dat", c.bytes);
    CQuoteColumns columns;
    columns.LoadTitleIds(dir.File("SelfSelectTitle.dat"));
    EXPECT_EQ(columns.ColumnCount(), c.expectedCount) << c.name;
    if (c.expectedCount > 0) {
      // ColumnId is indexed from 1 here, so the last column read is ColumnId(expectedCount).
      EXPECT_EQ(columns.ColumnId(c.expectedCount), c.lastId) << c.name;
    }
  }
}

TEST(QuoteColumns, SavedIdsReadBackAndReplaceALongerFile) {
  TestFolder dir;
  dir.Write("SelfSelectTitle.dat", U16(3) + U16(9) + U16(14) + U16(16));
  CQuoteColumns columns;
  columns.LoadTitleIds(dir.File("SelfSelectTitle.dat"));
  columns.ColumnIds()[0] = 1;
  columns.ColumnIds()[1] = 38;
  ASSERT_TRUE(columns.SaveTitleIds(dir.File("SelfSelectTitle.dat")));
  // The original held four values and the save writes two, so the file is replaced whole, not
  // overwritten in place.
  EXPECT_EQ(dir.Read("SelfSelectTitle.dat"), U16(1) + U16(38));
}

TEST(QuoteColumns, CaptionsAndIdsLookUpTheFirstMatchingRecord) {
  TestFolder dir;
  // Id 99 repeats the caption of id 9, and the last record's 11 'A's fill its field.
  dir.Write("AllTitle.dat",
            Title(9, "最新价") + Title(14, "买价") + Title(99, "最新价") + U16(20) + std::string(11, 'A'));
  CQuoteColumns columns;
  ASSERT_EQ(columns.LoadAllTitles(dir.File("AllTitle.dat")), 4);
  EXPECT_EQ(columns.TitleTextOf(14), u"买价");
  EXPECT_EQ(columns.TitleTextOf(7), u" ");
  // A caption that fills its field without a terminator is read up to the field's end.
  EXPECT_EQ(columns.TitleTextOf(20), platform::WString(11, u'A'));
  // A repeated caption gives the first record's id, 9 and not 99. A prefix or an empty name gives
  // 0, and an unknown id gives a single space, not an empty string.
  EXPECT_EQ(columns.FindTitleIdByName(u"最新价"), 9);
  EXPECT_EQ(columns.FindTitleIdByName(u"最新"), 0);
  EXPECT_EQ(columns.FindTitleIdByName(u""), 0);
}

TEST(ColumnWidthTable, LoadsPairsKeepsFirstOfARepeatedIdAndDefaultsTo60) {
  TestFolder dir;
  // The file is pairs of id and width. Id 9 comes with 70 and then 10, and only the 70 is kept;
  // the two trailing bytes make no whole pair.
  dir.Write("w.dat", U16(0) + U16(80) + U16(9) + U16(70) + U16(9) + U16(10) + U16(14) + U16(50) + "\x01\x02");
  CColumnWidthTable widths;
  widths.LoadWidths(dir.File("w.dat"));
  EXPECT_EQ(widths.GetWidth(0), 80);
  EXPECT_EQ(widths.GetWidth(9), 70);
  EXPECT_EQ(widths.GetWidth(14), 50);
  EXPECT_EQ(widths.GetWidth(16), 60);
  EXPECT_EQ(widths.Widths().size(), 3u);
}

TEST(ColumnWidthTable, SaveRewritesAnExistingFileInIdOrderAndNeverCreatesOne) {
  TestFolder dir;
  dir.Write("w.dat", U16(14) + U16(50) + U16(9) + U16(70) + U16(9) + U16(10));
  CColumnWidthTable widths;
  widths.LoadWidths(dir.File("w.dat"));
  widths.SetWidth(0, 90);
  widths.SetWidth(14, 66);
  // SaveWidths takes no path: it writes back to the file that LoadWidths read.
  ASSERT_TRUE(widths.SaveWidths());
  // Three entries over the three pairs of the file, ascending.
  EXPECT_EQ(dir.Read("w.dat"), U16(0) + U16(90) + U16(9) + U16(70) + U16(14) + U16(66));
  CColumnWidthTable again;
  again.LoadWidths(dir.File("w.dat"));
  EXPECT_EQ(again.Widths(), widths.Widths());

  // After loading a file that does not exist, the save fails and creates no file.
  CColumnWidthTable missing;
  missing.LoadWidths(dir.File("absent.dat"));
  missing.SetWidth(9, 77);
  EXPECT_FALSE(missing.SaveWidths());
  EXPECT_FALSE(dir.Exists("absent.dat"));
}

}  // namespace
}  // namespace screens
