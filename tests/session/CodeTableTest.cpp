/*
 * Tests CCodeTable against file images built byte by byte: a six-byte header (a 32-bit stamp at 0,
 * a 16-bit market count at 4), then one 57-byte record per market, then 42-byte code records.
 * FileImage and Code build these images, which go in through LoadFromBytes or, for the
 * CodeTableFile fixture, through a real file and Load. The tests check what Load keeps, lookups by
 * code and market, how ReplaceMarketCodes reorders and recounts, and what Save writes back. They
 * also check that SearchByInitials answers only after BuildInitialsIndex. ExpectFileInvariant
 * checks a saved file on its raw bytes alone, without reading it back through CCodeTable.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/CodeTable.h"

namespace session {
namespace {

// Trade code is set equal to the quote code. The spare byte is written after every setter has run,
// so none of them can overwrite it. Tests use it to tell which of two records with the same market
// and code ended up first.
CodeRecord Code(uint16_t market, std::string_view quoteCode, std::u16string_view name = u"", uint8_t spare = 0) {
  CodeRecord r;
  r.SetMarket(market);
  r.SetQuoteCode(quoteCode);
  r.SetTradeCode(quoteCode);
  r.SetName(platform::WideToGbkBytes(name));
  r.bytes[2] = spare;  // an uninterpreted byte that tells records apart
  return r;
}

// A file image written out from the layout: header, market records, codes.
struct FileImage {
  // The header starts as six zero bytes. The constructor writes the market count exactly as given,
  // so a test can announce more markets than it appends, up to 0xFFFF.
  std::string bytes = std::string(6, '\0');
  FileImage(int32_t stamp, uint16_t markets) {
    platform::PutI32(&bytes[0], stamp);
    platform::PutU16(&bytes[4], markets);
  }
  // Market record layout: number at 0, GBK name from byte 2, up to 25 bytes and not necessarily
  // terminated, code count at 27. Returns the image so records can be chained.
  FileImage& Market(uint16_t market, std::string_view gbkName, uint16_t count) {
    std::string m(57, '\0');
    platform::PutU16(&m[0], market);
    m.replace(2, gbkName.size(), gbkName);
    platform::PutU16(&m[27], count);
    m[40] = 'r';  // reserved bytes travel unchanged
    bytes += m;
    return *this;
  }
  // Appends exactly 42 bytes, the size of one code record in the file.
  FileImage& Add(const CodeRecord& c) {
    bytes.append(reinterpret_cast<const char*>(c.bytes.data()), 42);
    return *this;
  }
};

// The invariant both readers of the file rely on, checked on the raw bytes.
void ExpectFileInvariant(const std::string& file) {
  ASSERT_GE(file.size(), 6u);
  size_t markets = platform::GetU16(&file[4]);
  // The header and every announced market record must fit before the rest can be treated as code
  // records.
  ASSERT_GE(file.size(), 6 + 57 * markets);
  std::map<uint16_t, size_t> counted;
  size_t sum = 0;
  uint16_t previous = 0;
  for (size_t i = 0; i < markets; ++i) {
    const char* m = &file[6 + 57 * i];
    uint16_t number = platform::GetU16(m);
    EXPECT_TRUE(i == 0 || number >= previous) << "market records ascending";
    previous = number;
    // A market announcing zero codes is left out of `counted`, because `present` only ever holds
    // markets that have at least one record. Two market records with the same number add their
    // counts together.
    if (platform::GetU16(m + 27)) counted[number] += platform::GetU16(m + 27);
    sum += platform::GetU16(m + 27);
  }
  // Example: 2 markets and 3 codes need 6 + 114 + 126 bytes, so codeBytes is 126 and 126 / 42 must
  // equal the summed counts, 3.
  size_t codeBytes = file.size() - 6 - 57 * markets;
  ASSERT_EQ(codeBytes % 42, 0u);
  EXPECT_EQ(codeBytes / 42, sum);
  std::map<uint16_t, size_t> present;
  for (size_t off = 6 + 57 * markets; off < file.size(); off += 42) ++present[platform::GetU16(&file[off])];
  EXPECT_EQ(present, counted);
}

class CodeTableFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, so each test gets a folder of its
    // own, which TearDown removes.
    dir_ = std::filesystem::temp_directory_path() / ("vq_codetable_" + std::to_string(::getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = platform::Utf8ToWide(dir_.string()) + u"\\CodeTableV2.dat";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string FileBytes() const {
    std::string s;
    EXPECT_TRUE(platform::ReadWholeFile(path_, s));
    return s;
  }
  std::filesystem::path dir_;
  platform::WString path_;
};

// Loading a missing file leaves an empty table and an empty file behind. A market with no record
// is named "未添加".
TEST_F(CodeTableFile, MissingFileIsCreatedEmpty) {
  CCodeTable table;
  table.Load(path_);
  EXPECT_TRUE(table.Codes().empty());
  EXPECT_EQ(FileBytes(), "");
  EXPECT_EQ(table.GetMarketName(0), u"未添加");
}

// Traces: "zero markets" reads no codes, because no market announces any. "codes beyond the
// counts" holds two records but announces one, so one is kept. "huge counts" announces 0xFFFF
// markets and keeps the two present. "cut record" announces 500 codes, but only one whole 42-byte
// record is there before 41 stray bytes. The capacity check shows the code list is never reserved
// beyond what the file's bytes could hold.
TEST(CodeTable, LoadReadsWhatTheCountsAnnounceAndNoMore) {
  const std::string name = platform::WideToGbkBytes(u"上海期货");
  struct Case {
    const char* what;
    std::string file;
    size_t markets, codes;
  } cases[] = {
      {"whole file",
       FileImage(7, 2).Market(1, name, 1).Market(2, "", 2).Add(Code(1, "a")).Add(Code(2, "b")).Add(Code(2, "c")).bytes,
       2, 3},
      {"zero markets ignore following codes", FileImage(7, 0).Add(Code(1, "a")).bytes, 0, 0},
      {"codes beyond the counts are not read",
       FileImage(7, 1).Market(1, name, 1).Add(Code(1, "a")).Add(Code(1, "b")).bytes, 1, 1},
      {"six bytes", FileImage(7, 3).bytes, 0, 0},
      // Counts that promise far more than the file holds: only what is there.
      {"huge counts", FileImage(7, 0xFFFF).Market(1, name, 0xFFFF).Market(2, name, 0xFFFF).bytes, 2, 0},
      {"cut record", FileImage(7, 1).Market(1, name, 500).Add(Code(1, "a")).bytes + std::string(41, 'x'), 1, 1},
  };
  for (const auto& c : cases) {
    CCodeTable table;
    table.LoadFromBytes(c.file);
    EXPECT_EQ(table.Markets().size(), c.markets) << c.what;
    EXPECT_EQ(table.Codes().size(), c.codes) << c.what;
    EXPECT_LE(table.Codes().capacity(), c.file.size() / 42) << c.what;
    // A file holding only the six header bytes is not required to keep its stamp.
    if (c.file.size() > 6) {
      EXPECT_EQ(table.Stamp(), 7) << c.what;
    }
  }
}

// FindCode returns 1 and copies the record only when both the market and the whole code match.
// Otherwise it returns 0 and leaves `out` as it was.
TEST(CodeTable, FindCodeAndMarketRanges) {
  CCodeTable table;
  table.LoadFromBytes(FileImage(0, 2)
                          .Market(2, platform::WideToGbkBytes(u"大连"), 2)
                          .Market(5, "ABCDEFGHIJKLMNOPQRSTUVWXY", 1)  // 25 bytes, no terminator
                          .Add(Code(2, "a0901", u"豆一", 1))
                          .Add(Code(2, "m0901", u"豆粕", 2))
                          .Add(Code(5, "m0902", u"x", 3))
                          .bytes);
  // `out` starts as a different record, so the comparison proves the match overwrote it.
  CodeRecord out = Code(9, "keep");
  EXPECT_EQ(table.FindCode(2, "m0901", out), 1);
  EXPECT_EQ(out, Code(2, "m0901", u"豆粕", 2));
  CodeRecord untouched = Code(9, "keep");
  out = untouched;
  EXPECT_EQ(table.FindCode(2, "m0902", out), 0);  // only market 5 holds it
  EXPECT_EQ(table.FindCode(3, "m0901", out), 0);
  EXPECT_EQ(table.FindCode(2, "m09011", out), 0);
  EXPECT_EQ(table.FindCode(2, "m0901xxxx", out), 0);  // longer than any code field
  EXPECT_EQ(out, untouched);

  // GetMarketRange gives a first/last pair over one market's records. For a market without records
  // both ends are equal.
  auto r2 = table.GetMarketRange(2);
  EXPECT_EQ(r2.second - r2.first, 2);
  auto r3 = table.GetMarketRange(3);
  EXPECT_EQ(r3.first, r3.second);

  EXPECT_EQ(table.GetMarketName(2), u"大连");
  // A name filling all 25 bytes, with no terminator, is read whole.
  EXPECT_EQ(table.GetMarketName(5), u"ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(table.GetMarketName(3), u"未添加");
  EXPECT_EQ(table.GetMarketName(9), u"未添加");
}

// Trace: market 1's old records b and d are dropped. Its received records are sorted by code,
// giving a, c, c, e, and the two c records stay in received order (spare 2 before 3). The market-2
// record in the list is kept as well and lands after the existing market-2 record. Market 1's
// count becomes 4, counting only its own records, and the stamp set before the replace survives
// it.
TEST(CodeTable, ReplaceKeepsTheOrderAndCountsTheMarket) {
  CCodeTable table;
  table.LoadFromBytes(FileImage(0, 2)
                          .Market(1, "m1", 2)
                          .Market(2, "m2", 1)
                          .Add(Code(1, "b", u"", 1))
                          .Add(Code(1, "d", u"", 1))
                          .Add(Code(2, "a", u"", 1))
                          .bytes);
  table.SetMarketStamp(1, 4242);
  table.SetMarketStamp(7, 1);  // unknown market: ignored
  // Received out of order, with a duplicate key and a record of market 2.
  std::vector<CodeRecord> received = {Code(1, "e", u"", 2), Code(1, "a", u"", 2), Code(1, "c", u"", 2),
                                      Code(2, "a", u"", 2), Code(1, "c", u"", 3)};
  table.ReplaceMarketCodes(1, received.data(), received.data() + received.size());
  std::vector<CodeRecord> want = {Code(1, "a", u"", 2), Code(1, "c", u"", 2), Code(1, "c", u"", 3),
                                  Code(1, "e", u"", 2), Code(2, "a", u"", 1), Code(2, "a", u"", 2)};
  EXPECT_EQ(table.Codes(), want);
  EXPECT_EQ(table.Markets()[0].CodeCount(), 4);
  EXPECT_EQ(table.Markets()[0].Stamp(), 4242);
}

// Trace: after both replaces the codes are x, y, z of market 1, p of market 2 and w of market 3,
// five in all. Save writes three market records and keeps the header stamp 99. Market 2 gets a
// record but no name, and market 3 keeps its number, now with one code.
TEST_F(CodeTableFile, SaveKeepsTheInvariantAndLosesNoMarket) {
  {
    // A file whose counts no longer match its records, then a refresh that
    // brings a market the file has no record of.
    FileImage img(99, 2);
    img.Market(1, "m1", 1).Market(3, "m3", 0).Add(Code(1, "a"));
    ASSERT_TRUE(platform::WriteFileAtomic(path_, img.bytes));
  }
  CCodeTable table;
  table.Load(path_);
  // Market 1's list also brings a record of market 3, which keeps its number.
  std::vector<CodeRecord> market1 = {Code(1, "x"), Code(1, "y"), Code(3, "w"), Code(1, "z")};
  std::vector<CodeRecord> market2 = {Code(2, "p", u"新市场")};
  table.ReplaceMarketCodes(1, market1.data(), market1.data() + market1.size());
  table.ReplaceMarketCodes(2, market2.data(), market2.data() + 1);
  EXPECT_EQ(table.GetMarketName(2), u"未添加");
  ASSERT_TRUE(table.Save());

  std::string file = FileBytes();
  ExpectFileInvariant(file);
  EXPECT_EQ(platform::GetI32(&file[0]), 99);
  EXPECT_EQ(platform::GetU16(&file[4]), 3);
  // Byte 46 is byte 40 of the first market record, the reserved byte FileImage marked.
  EXPECT_EQ(file[6 + 40], 'r');  // reserved bytes written back

  CCodeTable again;
  again.Load(path_);
  EXPECT_EQ(again.Codes(), table.Codes());
  EXPECT_EQ(again.Codes().size(), 5u);
  CodeRecord out;
  EXPECT_EQ(again.FindCode(2, "p", out), 1);
  EXPECT_EQ(again.GetMarketName(2), u"未添加");
  EXPECT_EQ(again.GetMarketName(1), u"m1");
  EXPECT_EQ(again.Markets()[1].CodeCount(), 1);
  EXPECT_EQ(again.Markets()[2].CodeCount(), 1);
  EXPECT_EQ(again.FindCode(3, "w", out), 1);
}

// Save fails when the file's folder does not exist, and also on a table that was never loaded.
TEST_F(CodeTableFile, SaveWithoutWritableFolderFails) {
  CCodeTable table;
  table.Load(path_ + u"\\missing\\CodeTableV2.dat");
  EXPECT_FALSE(table.Save());
  CCodeTable never;
  EXPECT_FALSE(never.Save());
}

// Before the index exists, a search returns 0 and leaves the result alone. Afterwards matches are
// appended, and the return value is the size of the whole result: the old element plus a, b and d
// makes 4, while 黄金 (HJ) is left out. An empty text matches every code. Lowercase "yh" matches
// nothing, so the match is case-sensitive.
TEST(CodeTable, SearchByInitialsAfterTheIndexIsBuilt) {
  CCodeTable table;
  table.LoadFromBytes(FileImage(0, 1)
                          .Market(1, "m", 4)
                          .Add(Code(1, "a", u"招商银行"))
                          .Add(Code(1, "b", u"工商银行"))
                          .Add(Code(1, "c", u"黄金"))
                          .Add(Code(1, "d", u"银河"))
                          .bytes);
  std::vector<CodeRecord> result = {Code(9, "old")};
  EXPECT_EQ(table.SearchByInitials(u"YH", result), 0);
  EXPECT_EQ(result.size(), 1u);

  table.BuildInitialsIndex();
  EXPECT_EQ(table.SearchByInitials(u"YH", result), 4);  // the earlier element counts
  EXPECT_EQ(result[1].QuoteCode(), "a");
  EXPECT_EQ(result[2].QuoteCode(), "b");
  EXPECT_EQ(result[3].QuoteCode(), "d");
  result.clear();
  EXPECT_EQ(table.SearchByInitials(u"", result), 4);
  result.clear();
  EXPECT_EQ(table.SearchByInitials(u"yh", result), 0);

  // Built once: later changes of the list do not rebuild it, and a shorter
  // list is never read past.
  std::vector<CodeRecord> one = {Code(1, "z", u"银行")};
  table.ReplaceMarketCodes(1, one.data(), one.data() + 1);
  table.BuildInitialsIndex();
  result.clear();
  EXPECT_EQ(table.SearchByInitials(u"", result), 1);
}

// The search runs over all entries' initials at once: a text must match
// within one code's initials, never across two neighbours, and a code is
// listed once however often its initials hold the text.
TEST(CodeTable, SearchByInitialsMatchesWithinOneCodeOnly) {
  CCodeTable table;
  table.LoadFromBytes(FileImage(0, 1)
                          .Market(1, "m", 5)
                          .Add(Code(1, "a", u"招商银行"))  // ZSYH
                          .Add(Code(1, "b", u"工商银行"))  // GSYH
                          .Add(Code(1, "c", u"黄金"))      // HJ
                          .Add(Code(1, "d", u"红花"))      // HH
                          .Add(Code(1, "e", u""))
                          .bytes);
  table.BuildInitialsIndex();
  struct Case {
    platform::WString text;
    std::vector<std::string_view> codes;
  };
  // "HG" would only match across the end of ZSYH and the start of GSYH. "HH" lists d once although
  // 红花 holds H twice. The text with an embedded zero must not join two neighbouring entries. The
  // empty text also lists e, whose name is empty.
  const Case cases[] = {
      {u"SYH", {"a", "b"}},
      {u"H", {"a", "b", "c", "d"}},
      {u"HH", {"d"}},
      {u"HG", {}},  // the end of ZSYH and the start of GSYH
      {u"HJ", {"c"}},
      {u"ZSYHGSYH", {}},  // longer than every entry
      {platform::WString(u"H\0G", 3), {}},
      {u"银", {}},
      {u"", {"a", "b", "c", "d", "e"}},
  };
  for (const auto& c : cases) {
    std::vector<CodeRecord> result;
    // The returned count equals the number of codes listed, and the codes come in table order.
    EXPECT_EQ(table.SearchByInitials(c.text, result), static_cast<int>(c.codes.size())) << platform::WideToUtf8(c.text);
    std::vector<std::string_view> got;
    for (const auto& r : result) got.push_back(r.QuoteCode());
    EXPECT_EQ(got, c.codes) << platform::WideToUtf8(c.text);
  }
}

}  // namespace
}  // namespace session
