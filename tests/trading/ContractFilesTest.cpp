// Contract files of the trading client, on small fixtures written here:
// "code.txt", "tick.dat", "orderbill.exh", "ExchangeCode.dat" and the reader
// of "CodeTableV2.dat".
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "trading/CodeTableReader.h"
#include "trading/ContractFiles.h"
#include "trading/ContractList.h"
#include "trading/TickTable.h"

namespace trading {
namespace {

// Each test gets its own directory under the temp folder, named by process id and test name, so
// concurrent runs and separate tests never share files. It is removed before use and after the
// test.
class ContractFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("vq_contracts_" + std::to_string(::getpid()) + "_" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    folder = platform::Utf8ToWide(dir.string());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Paths are built from the wide folder name with a backslash separator, and every file call here
  // takes them in that form.
  platform::WString Path(const char16_t* name) { return folder + u"\\" + name; }
  void Write(const char16_t* name, const std::string& bytes) {
    // An ASSERT inside a helper returns only from the helper: a failed write fails the test, but
    // the calling test goes on.
    ASSERT_TRUE(platform::WriteFileAtomic(Path(name), bytes));
  }
  std::string Read(const char16_t* name) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(Path(name), bytes));
    return bytes;
  }
  std::filesystem::path dir;
  platform::WString folder;
};

// "code.txt" as the sign-in writes it: a status line, then contracts. The
// names are GBK (沪铜 = BB A6 CD AD).
const std::string kCodeTxt =
    "16\n"
    "cu0805;\xbb\xa6\xcd\xad"
    "0805;615;520;0\n"
    "cu0807;\xbb\xa6\xcd\xad"
    "0807;630;530;0\r\n"
    "ag0805;x;41;38;0\n"
    "al0805;x;19;17;0\n"
    "ta0809;x;90;80;1\n"
    "a0809;x;45;40;2\n" +
    std::string(120, 'z') +
    "\n"
    "xx0805;n;700\n"
    "yy0805;n;710;650\n"
    "au0806;x;250;230";

// The limits start at "0", so a value left unchanged shows that no line matched. Cases cover a
// full code, a prefix, a CR before the line feed, short lines, and a last line with no line feed.
TEST_F(ContractFilesTest, ContractLimitsComeFromTheContractsOwnLineElseTheFirstHoldingIt) {
  Write(u"code.txt", kCodeTxt);
  CContractList list;
  ASSERT_TRUE(list.Load(Path(u"code.txt")));
  struct Case {
    const char16_t* contract;
    const char16_t* up;
    const char16_t* down;
  } cases[] = {
      {u"cu0805", u"615", u"520"}, {u"cu08", u"615", u"520"},  // typed so far: the first line holding it
      {u"cu0807", u"630", u"530"},                             // a CR before the line feed is no part of the line
      {u"a0809", u"45", u"40"},                                // its own line, not the earlier ta0809 that contains it
      {u"a080", u"90", u"80"},                                 // a prefix has no line of its own: the first holding it
      {u"zz0805", u"0", u"0"},                                 // unknown: the caller's values stay
      {u"xx0805", u"0", u"0"},                                 // no field after the limit-up price
      {u"yy0805", u"710", u"650"},                             // the limit-down price runs to the line's end
      {u"au0806", u"250", u"230"},  // after a 120-character line, last line without a line feed
  };
  for (const auto& c : cases) {
    platform::WString up = u"0", down = u"0";
    list.GetContractLimits(c.contract, up, down);
    EXPECT_EQ(up, c.up) << platform::WideToUtf8(c.contract);
    EXPECT_EQ(down, c.down) << platform::WideToUtf8(c.contract);
  }
  // Lines of any length are kept, and the ones after them too.
  EXPECT_EQ(list.Lines().size(), 11u);
  EXPECT_EQ(list.Lines()[7], std::u16string(120, u'z'));
}

// The product text is its letters, a space and its name. A contract matches only when its leading
// letters equal those letters exactly, so "a" does not match ag0805, and "m" matches nothing.
TEST_F(ContractFilesTest, ContractsOfAProductMatchItsLettersExactly) {
  CContractList list;
  list.Parse(kCodeTxt);
  struct Case {
    const char16_t* product;
    const char16_t* letters;
    std::vector<platform::WString> contracts;
  } cases[] = {
      {u"a 豆一", u"a", {u"a0809"}},  // not ag0805 nor al0805, though their lines hold an "a"
      {u"cu 铜", u"cu", {u"cu0805", u"cu0807"}},
      {u"ag 白银", u"ag", {u"ag0805"}},
      {u"m 豆粕", u"m", {}},
  };
  for (const auto& c : cases) {
    auto got = list.ContractsOfProduct(c.product);
    EXPECT_EQ(got.letters, c.letters);
    EXPECT_EQ(got.contracts, c.contracts) << platform::WideToUtf8(c.product);
  }
}

// The reply "16|row|row|" becomes one line per part in GBK, each ending in '\n', with no line for
// the trailing '|'. Load reads the lines back as UTF-16 without line ends.
TEST_F(ContractFilesTest, CodeDownloadBecomesOneContractPerLine) {
  ASSERT_TRUE(CContractList::WriteFromReply(Path(u"code.txt"), u"16|cu0805;沪铜;615;520|a0809;豆一;45;40|"));
  EXPECT_EQ(Read(u"code.txt"), "16\ncu0805;\xbb\xa6\xcd\xad;615;520\na0809;\xb6\xb9\xd2\xbb;45;40\n");
  CContractList list;
  ASSERT_TRUE(list.Load(Path(u"code.txt")));
  EXPECT_EQ(list.Lines(), (std::vector<platform::WString>{u"16", u"cu0805;沪铜;615;520", u"a0809;豆一;45;40"}));

  // A file that cannot be loaded makes Load return false and leaves the caller's limit values as
  // they were.
  CContractList missing;
  EXPECT_FALSE(missing.Load(Path(u"none.txt")));
  platform::WString up = u"0", down = u"0";
  missing.GetContractLimits(u"cu0805", up, down);
  EXPECT_EQ(up + down, u"00");
}

// A 6-byte tick record: the product letters in a 4-byte field, then the step as a 16-bit value.
std::string Tick(const std::string& product, uint16_t step) {
  std::string r(6, '\0');
  platform::PutField(r.data(), 4, product, 4);
  platform::PutU16(r.data() + 4, step);
  return r;
}

// The stored step is divided by 100, so 1000 gives 10.0, 50 gives 0.5 and 25 gives 0.25. The
// contract's leading letters match without regard to case, so SR805 finds "sr", and only the first
// four count, so abcde1 finds "abcd". An unknown or empty contract gives 1.0. The two trailing
// bytes are ignored.
TEST_F(ContractFilesTest, PriceStepsFollowTheProductLetters) {
  Write(u"tick.dat", Tick("cu", 1000) + Tick("sr", 50) + Tick("abcd", 25) + std::string("\x01\x02", 2));
  CTickTable ticks;
  ticks.Load(Path(u"tick.dat"));
  ASSERT_EQ(ticks.Records().size(), 3u) << "a remainder shorter than a record is no record";
  struct Case {
    const char16_t* contract;
    double step;
  } cases[] = {
      {u"cu0805", 10.0}, {u"SR805", 0.5},   {u"cu0807", 10.0}, {u"ABCD12", 0.25},  // four letters fill the field
      {u"zz0805", 1.0},  {u"cu0809", 10.0}, {u"", 1.0},        {u"abcde1", 0.25},  // at most four letters count
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(ticks.LookupPriceStep(c.contract), c.step) << platform::WideToUtf8(c.contract);

  // Loading a file that does not exist creates it empty, and every lookup then gives the default
  // step of 1.0.
  CTickTable none;
  none.Load(Path(u"missing.dat"));
  EXPECT_DOUBLE_EQ(none.LookupPriceStep(u"cu0805"), 1.0);
  EXPECT_TRUE(platform::FileExists(Path(u"missing.dat"))) << "created empty";
}

// At most 15 bytes are read. "abcdefghijklmn;" is exactly 15 bytes, so nothing after its ';' is
// read and the result is empty. Text without a ';' is taken whole, and any later ';' stays part of
// the result.
TEST_F(ContractFilesTest, DefaultContractIsTheTextAfterTheFirstSemicolon) {
  struct Case {
    std::string bytes;
    const char16_t* contract;
  } cases[] = {
      {"last;cu0805", u"cu0805"},
      {"cu0805", u"cu0805"},
      {"", u""},
      {"\xba\xcf\xd4\xbc;SR805", u"SR805"},  // 合约;SR805
      {"abcdefghijklmn;cu0805", u""},        // only 15 bytes are read
      {"a;b;c", u"b;c"},
  };
  for (const auto& c : cases) {
    Write(u"orderbill.exh", c.bytes);
    EXPECT_EQ(ReadDefaultContract(Path(u"orderbill.exh")), c.contract) << c.bytes;
  }
  // A file that does not exist gives an empty contract and is created.
  EXPECT_EQ(ReadDefaultContract(Path(u"new.exh")), u"");
  EXPECT_TRUE(platform::FileExists(Path(u"new.exh")));
}

// A 20-byte product record: the exchange as a 32-bit value, then 16 bytes of GBK text.
std::string Product(int32_t exchange, const std::string& gbkText) {
  std::string r(20, '\0');
  platform::PutI32(r.data(), exchange);
  platform::PutField(r.data() + 4, 16, gbkText, 16);
  return r;
}

// "CodeTableV2.dat" written byte by byte.
std::string Market(uint16_t market, const std::string& gbkName, uint16_t count) {
  // A 57-byte market record: the market number at 0, a 25-byte name at 2 and the code count at 27;
  // the rest stays zero.
  std::string r(57, '\0');
  platform::PutU16(r.data(), market);
  platform::PutField(r.data() + 2, 25, gbkName, 25);
  platform::PutU16(r.data() + 27, count);
  return r;
}
std::string Code(uint16_t market, const std::string& tradeCode, const std::string& quoteCode) {
  // A 42-byte code record: the market at 0, a 9-byte trade code at 21, a 9-byte quote code at 30,
  // and byte 39 set to 2.
  std::string r(42, '\0');
  platform::PutU16(r.data(), market);
  platform::PutField(r.data() + 21, 9, tradeCode, 9);
  platform::PutField(r.data() + 30, 9, quoteCode, 9);
  r[39] = 2;
  return r;
}
// A 6-byte header: a 32-bit stamp, then the market count.
std::string Header(int32_t stamp, uint16_t markets) {
  std::string r(6, '\0');
  platform::PutI32(r.data(), stamp);
  platform::PutU16(r.data() + 4, markets);
  return r;
}

// The four bytes "tail" are shorter than a 20-byte record and are ignored, which leaves 5
// products; those of exchange 2 come back in file order.
TEST_F(ContractFilesTest, ContractsFindTheirExchangeAndQuoteInstrument) {
  Write(u"ExchangeCode.dat", Product(0, "cu \xcd\xad") + Product(1, "SR \xb0\xd7\xcc\xc7") +
                                 Product(2, "a \xb6\xb9\xd2\xbb") + Product(4, "IF \xb9\xc9\xd6\xb8") +
                                 Product(2, "m \xb6\xb9\xc6\xc9") + "tail");
  auto catalogue = LoadExchangeCodes(Path(u"ExchangeCode.dat"));
  ASSERT_EQ(catalogue.size(), 5u);
  EXPECT_EQ(ProductsOfExchange(catalogue, 2), (std::vector<platform::WString>{u"a 豆一", u"m 豆粕"}));

  // The header declares 4 markets, whose counts 1+2+2+1 give 6 code records following the markets
  // in order.
  Write(u"CodeTableV2.dat", Header(7, 4) + Market(0, "\xbd\xf0", 1) + Market(1, "\xbb\xa6", 2) +
                                Market(2, "\xc1\xac", 2) + Market(3, "\xd6\xa3", 1) + Code(0, "IF0806", "IF06") +
                                Code(1, "cu0805", "CU85") + Code(1, "al0805", "AL85") + Code(2, "a0809", "A89") +
                                Code(2, "cu0805", "WRONG") + Code(3, "SR805", "SR85"));
  CCodeTableReader table(Path(u"CodeTableV2.dat"));
  EXPECT_EQ(table.Stamp(), 7);

  struct Case {
    const char16_t* contract;
    uint16_t exchange;
    uint16_t market;
    const char* quoteCode;  // nullptr: not found
  } cases[] = {
      {u"cu0805", 0, 1, "CU85"},  {u"SR805", 1, 3, "SR85"},   {u"a0809", 2, 2, "A89"},
      {u"IF0806", 4, 0, "IF06"},  {u"zz0805", 0, 1, nullptr},  // unknown product: exchange 0, market 1
      {u"ag0805", 0, 1, nullptr},                              // "a" is not its product
      {u"cu08", 0, 1, nullptr},                                // the whole text is compared
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindExchangeOfCode(catalogue, c.contract), c.exchange) << platform::WideToUtf8(c.contract);
    EXPECT_EQ(QuoteMarketOfExchange(c.exchange), c.market);
    session::CodeRecord found;
    int ok = SelectQuoteContract(catalogue, table, c.contract, found);
    EXPECT_EQ(ok, c.quoteCode ? 1 : 0) << platform::WideToUtf8(c.contract);
    if (c.quoteCode) {
      EXPECT_EQ(found.Market(), c.market);
      EXPECT_EQ(found.QuoteCode(), c.quoteCode);
    } else {
      EXPECT_EQ(found, session::CodeRecord{}) << "zeroed when not found";
    }
  }
  // An unknown market gives the name " " and a count of 0.
  EXPECT_EQ(table.GetMarketName(1), u"沪");
  EXPECT_EQ(table.GetMarketName(9), u" ");
  EXPECT_EQ(table.GetCodeCount(2), 2);
  EXPECT_EQ(table.GetCodeCount(9), 0);
  // GetMarketCodes fills at most the span's size and returns how many it filled; with only 2 codes
  // in market 2, the third slot stays zeroed, and an empty span gets 0.
  std::vector<session::CodeRecord> some(3);
  EXPECT_EQ(table.GetMarketCodes(2, some), 2);
  EXPECT_EQ(some[1].TradeCode(), "cu0805");
  EXPECT_EQ(some[2], session::CodeRecord{});
  EXPECT_EQ(table.GetMarketCodes(2, std::span<session::CodeRecord>()), 0);
}

// Declared counts are used only while the file still holds whole data. A header alone gives
// nothing, and 0 markets means no code records are read. With counts of 65535 but only two market
// records, there are 2 markets and no codes.
TEST_F(ContractFilesTest, CodeTableReaderTrustsItsCountsOnlyAsFarAsTheFileGoes) {
  struct Case {
    const char* name;
    std::string bytes;
    size_t markets, codes;
  } cases[] = {
      {"six bytes", Header(1, 1), 0, 0},
      {"no markets, records after the header", Header(1, 0) + Code(1, "cu0805", "CU"), 0, 0},
      {"a record cut short",
       Header(1, 1) + Market(1, "m", 3) + Code(1, "cu0805", "CU") + Code(1, "al0805", "AL").substr(0, 30), 1, 2},
      {"counts far beyond the file", Header(1, 65535) + Market(1, "m", 65535) + Market(2, "n", 65535), 2, 0},
  };
  for (const auto& c : cases) {
    Write(u"CodeTableV2.dat", c.bytes);
    CCodeTableReader table(Path(u"CodeTableV2.dat"));
    EXPECT_EQ(table.Markets().size(), c.markets) << c.name;
    EXPECT_EQ(table.Codes().size(), c.codes) << c.name;
  }
  // The record cut short keeps what the file holds and is zero beyond it.
  Write(u"CodeTableV2.dat", cases[2].bytes);
  CCodeTableReader table(Path(u"CodeTableV2.dat"));
  session::CodeRecord r;
  ASSERT_EQ(table.FindByTradeCode(1, "al0805", r), 1);
  EXPECT_EQ(r.QuoteCode(), "");
  EXPECT_EQ(r.PriceDecimals(), 0);

  // Opening a file that does not exist creates it and gives no codes.
  CCodeTableReader missing(Path(u"none.dat"));
  EXPECT_TRUE(missing.Codes().empty());
  EXPECT_TRUE(platform::FileExists(Path(u"none.dat")));
}

// A trade code of 9 bytes fills its field with no NUL and is followed directly by the quote code.
// A match must compare within the 9 bytes, so both the longer text and the 8-byte prefix fail.
// FindByCode also requires the right market.
TEST_F(ContractFilesTest, CodeComparisonsStayInsideTheirFields) {
  // A trade code that fills its 9 bytes, followed by the quote code.
  Write(u"CodeTableV2.dat", Header(1, 1) + Market(1, "m", 1) + Code(1, "abcdefghi", "XYZ"));
  CCodeTableReader table(Path(u"CodeTableV2.dat"));
  session::CodeRecord r;
  EXPECT_EQ(table.FindByTradeCode(1, "abcdefghi", r), 1);
  EXPECT_EQ(table.FindByTradeCode(1, "abcdefghiXYZ", r), 0);
  EXPECT_EQ(table.FindByTradeCode(1, "abcdefgh", r), 0);
  EXPECT_EQ(table.FindByCode(1, "XYZ", r), 1);
  EXPECT_EQ(table.FindByCode(2, "XYZ", r), 0) << "another market";
}

}  // namespace
}  // namespace trading
