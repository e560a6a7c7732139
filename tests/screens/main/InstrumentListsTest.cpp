/*
 * Tests the instrument list and the market lists on files and documents built in memory.
 * CInstrumentList loads records of market and code, keeps those the code table knows and finds
 * rows for pushed quotes. CMarketLists reads a SortMar XML document into markets and their lists,
 * numbers the lists into the market menu and resolves list file names.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ui/Menu.h"
#include "screens/CInstrumentList.h"
#include "screens/CMarketLists.h"
#include "tests/screens/main/ServerCodes.h"
#include "tests/screens/main/TestFolder.h"

namespace screens {
namespace {

using namespace screenstest;

// One list record is the market followed by the quote code in a nine-byte field; the cases below
// count a record as 11 bytes.
std::string Record(uint16_t market, const std::string& code) {
  return U16(market) + Field(code, 9);
}

class InstrumentListTest : public ::testing::Test {
 protected:
  // Every test here resolves records against the same code table, filled by FillWithServerCodes.
  void SetUp() override { FillWithServerCodes(codes); }
  session::CCodeTable codes;
  TestFolder dir;
};

TEST_F(InstrumentListTest, KeepsKnownInstrumentsOfTheFirstThirtyRecords) {
  const auto& all = sim::Instruments();
  ASSERT_GE(all.size(), 30u);
  std::string forty, thirtyWithUnknown;
  // `forty` cycles through the known instruments. `thirtyWithUnknown` puts market 7 with code
  // XX0000, which the table does not know, at every sixth record.
  for (size_t i = 0; i < 40; ++i) forty += Record(all[i % all.size()].market, all[i % all.size()].quoteCode);
  for (size_t i = 0; i < 30; ++i)
    thirtyWithUnknown += i % 6 == 0 ? Record(7, "XX0000") : Record(all[i].market, all[i].quoteCode);
  struct Case {
    const char* name;
    std::string bytes;
    int expected;
  };
  // Only the first 30 records are read, and unknown ones are dropped. 40 known records give 30; i
  // = 0, 6, 12, 18 and 24 make 5 unknown of 30, which leaves 25. 11 * 3 + 5 bytes hold three whole
  // records plus 5 bytes of a fourth, and those 5 bytes are ignored.
  const Case cases[] = {
      {"40 known", forty, 30},
      {"30 with 5 unknown", thirtyWithUnknown, 25},
      {"a trailing partial record", forty.substr(0, 11 * 3 + 5), 3},
      {"empty", "", 0},
  };
  for (const auto& c : cases) {
    dir.Write("list.dat", c.bytes);
    CInstrumentList list;
    EXPECT_EQ(list.LoadCodeFile(dir.File("list.dat"), codes), c.expected) << c.name;
    EXPECT_EQ(list.Count(), c.expected) << c.name;
  }
  // The rows are the code table's records, in file order.
  dir.Write("list.dat", Record(all[5].market, all[5].quoteCode) + Record(all[1].market, all[1].quoteCode));
  CInstrumentList list;
  list.LoadCodeFile(dir.File("list.dat"), codes);
  EXPECT_EQ(list.Row(0), ServerCode(all[5]));
  EXPECT_EQ(list.FindRow(all[1].market, all[1].quoteCode), 1);
  // Zero bytes after a code still match, as in the file's padded field; the same code in another
  // market does not.
  EXPECT_EQ(list.FindRow(all[1].market, all[1].quoteCode + std::string(3, '\0')), 1);
  EXPECT_EQ(list.FindRow(static_cast<uint16_t>(all[1].market + 1), all[1].quoteCode), -1);
}

// Pushed quotes name their row by market and code: the first row with both
// wins, a code is matched whole (not as a prefix either way), a code that
// fills the nine-byte field matches no pushed code, and rows assigned anew
// are found where they now are.
TEST(InstrumentListRows, APushedCodeFindsTheFirstRowWithItsMarketAndWholeCode) {
  // The code is also copied raw into the field, so a nine-character code fills all nine bytes with
  // no terminator.
  auto record = [](uint16_t market, std::string_view code) {
    session::CodeRecord r;
    r.SetMarket(market);
    r.SetQuoteCode(code);
    // A field filled to its ninth byte, as a file may hold it.
    std::copy(code.begin(), code.end(), r.bytes.begin() + session::CodeRecord::kQuoteCodeOffset);
    return r;
  };
  // Row 3 repeats row 1, row 4 fills its field, row 5 is row 4 less its last character, and row 6
  // has an empty code.
  const session::CodeRecord rows[] = {record(1, "cu08"),   record(1, "cu0805"),    record(2, "cu0805"),
                                      record(1, "cu0805"), record(3, "abcdefghi"), record(3, "abcdefgh"),
                                      record(4, "")};
  CInstrumentList list;
  list.Assign(rows, 7);
  // (1, "cu0805") finds row 1, not its repeat at row 3. A pushed "abcdefghi" finds row 5, whose
  // code is its first eight characters, and never row 4.
  const struct {
    uint16_t market;
    std::string code;
    int row;
  } cases[] = {
      {1, "cu08", 0},     {1, "cu0805", 1},    {2, "cu0805", 2},
      {2, "cu08", -1},    {1, "cu080", -1},    {1, "cu08055", -1},
      {3, "abcdefgh", 5}, {3, "abcdefghi", 5}, {1, std::string("cu0805\0\0", 8), 1},
      {4, "", 6},         {5, "cu08", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(list.FindRow(c.market, c.code), c.row) << c.market << " " << c.code;
  // Assigning anew drops the old rows: rows 1 and 2 become rows 0 and 1, and "cu08" and the empty
  // code are no longer found.
  list.Assign(rows + 1, 2);
  EXPECT_EQ(list.FindRow(1, "cu0805"), 0);
  EXPECT_EQ(list.FindRow(2, "cu0805"), 1);
  EXPECT_EQ(list.FindRow(1, "cu08"), -1);
  EXPECT_EQ(list.FindRow(4, ""), -1);
}

TEST_F(InstrumentListTest, MissingFileIsCreatedEmptyAndSaveReplacesTheWholeFile) {
  CInstrumentList list;
  EXPECT_EQ(list.LoadCodeFile(dir.File("SelfSelectCode.dat"), codes), 0);
  EXPECT_TRUE(dir.Exists("SelfSelectCode.dat"));

  const auto& all = sim::Instruments();
  std::string three;
  for (size_t i = 0; i < 3; ++i) three += Record(all[i].market, all[i].quoteCode);
  dir.Write("SelfSelectCode.dat", three);
  ASSERT_EQ(list.LoadCodeFile(dir.File("SelfSelectCode.dat"), codes), 3);
  session::CodeRecord one = list.Row(2);
  list.Assign(&one, 1);
  ASSERT_TRUE(list.SaveCodeFile(dir.File("SelfSelectCode.dat")));
  EXPECT_EQ(dir.Read("SelfSelectCode.dat"), Record(all[2].market, all[2].quoteCode));
  // Saved through a temporary file that does not stay behind.
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u);
}

// Wraps the given elements in an XML declaration and a Root element.
std::string SortMar(const std::string& items) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Root>" + items + "</Root>";
}

void Load(CMarketLists& lists, const std::string& utf8) {
  lists.LoadSortMarText(platform::Utf8ToWide(utf8));
}

// The 行情选择 submenu already holds 自选品种 and a separator, and BuildMarketMenu appends the market
// entries after these two items.
platform::ui::Menu MenuWithMarketChoice() {
  platform::ui::Menu menu;
  menu.Append(platform::ui::MF_STRING, 1023, u"退出");
  platform::ui::Menu* choice = menu.AppendSubMenu(u"行情选择");
  choice->Append(platform::ui::MF_STRING, 32819, u"自选品种");
  choice->AppendSeparator();
  return menu;
}

TEST(MarketLists, MenuPutsSingleListsDirectlyAndGroupsInSubmenusWithRunningIds) {
  CMarketLists lists;
  Load(lists,
       SortMar(R"(<Item Mar="上海" Tag="0"><Sub Name="沪铜" File="a.dat"/><Sub Name="沪铝" File="b.dat"/></Item>)"
               R"(<Item Mar="金融" Tag="3"><Sub Name="股指" File="c.dat"/></Item>)"
               R"(<Other/><Item Mar="空" Tag="2"/>)"
               R"(<Item Mar="大连" Tag="0x1"><Sub Name="豆一" File="d.dat"/><Sub Name="豆粕" File="e.dat"/></Item>)"));
  // <Other/> is not counted, while 空 counts as a market with no lists, giving 4 markets and 5
  // lists.
  ASSERT_EQ(lists.Markets().size(), 4u);
  ASSERT_EQ(lists.Subs().size(), 5u);
  auto menu = MenuWithMarketChoice();
  lists.BuildMarketMenu(menu);
  platform::ui::Menu* choice = menu.FindSubMenuByText(u"行情选择");
  ASSERT_NE(choice, nullptr);
  // 自选品种, separator, then 上海 (submenu), 股指 (direct), 大连 (submenu).
  ASSERT_EQ(choice->GetItemCount(), 5);
  // A market with several lists becomes a submenu, and one with a single list puts that list
  // directly under the list's own name; 空 adds nothing. Ids run from 31000 over the lists in
  // order: 沪铜 31000, 沪铝 31001, 股指 31002, 豆一 31003, 豆粕 31004, so 31005 finds nothing.
  platform::ui::Menu* shanghai = choice->GetSubMenu(2);
  ASSERT_NE(shanghai, nullptr);
  EXPECT_EQ(choice->GetItemText(2), u"上海");
  EXPECT_EQ(shanghai->GetItemId(0), 31000);
  EXPECT_EQ(shanghai->GetItemId(1), 31001);
  EXPECT_EQ(choice->GetItemText(3), u"股指");
  EXPECT_EQ(choice->GetItemId(3), 31002);
  EXPECT_EQ(choice->GetSubMenu(4)->GetItemId(1), 31004);
  EXPECT_EQ(choice->GetSubMenu(4)->GetItemText(1), u"豆粕");
  ASSERT_NE(lists.FindByCommand(31004), nullptr);
  EXPECT_STREQ(lists.FindByCommand(31004)->file.data(), "e.dat");
  EXPECT_EQ(lists.FindByCommand(31005), nullptr);
  EXPECT_EQ(lists.Markets()[3].tag, 1);  // hexadecimal tag

  // A menu without 行情选择 gets nothing and no ids are given out.
  CMarketLists other;
  Load(other, SortMar(R"(<Item Mar="x"><Sub Name="y" File="z"/></Item>)"));
  platform::ui::Menu plain;
  plain.Append(platform::ui::MF_STRING, 1, u"退出");
  other.BuildMarketMenu(plain);
  EXPECT_EQ(plain.GetItemCount(), 1);
  EXPECT_EQ(other.FindByCommand(0), nullptr);
}

TEST(MarketLists, ButtonGroupsCaptionsTagsAndLookups) {
  CMarketLists lists;
  std::string many;
  for (int i = 0; i < 9; ++i) many += "<Sub Name=\"L" + std::to_string(i) + "\" File=\"f.dat\"/>";
  Load(lists, SortMar("<Item Mar=\"nine\" Tag=\"010\">" + many + "</Item>" +
                      R"(<Item Mar="three" Tag=""><Sub Name="同名" File="first.dat"/><Sub Name="b" File="b"/>)"
                      R"(<Sub Name="同名" File="second.dat"/></Item>)"));
  std::vector<platform::WString> captions;
  ASSERT_TRUE(lists.GroupCaptions(8, captions));  // octal tag
  EXPECT_EQ(captions.size(), 9u);
  ASSERT_TRUE(lists.GroupCaptions(0, captions));  // an empty tag counts as 0
  EXPECT_EQ(captions, (std::vector<platform::WString>{u"同名", u"b", u"同名"}));
  EXPECT_FALSE(lists.GroupCaptions(5, captions));
  // Of two lists with the same caption the first wins, and a caption is matched whole.
  ASSERT_NE(lists.FindByCaption(u"同名"), nullptr);
  EXPECT_STREQ(lists.FindByCaption(u"同名")->file.data(), "first.dat");
  EXPECT_EQ(lists.FindByCaption(u"同"), nullptr);
  // The first item holds 9 lists, so the second item's first list is Subs()[9]; there is no item
  // 3, so FirstOfItem(3) gives null.
  EXPECT_EQ(lists.FirstOfItem(1), &lists.Subs()[9]);
  EXPECT_EQ(lists.FirstOfItem(3), nullptr);
}

TEST(MarketLists, BadDocumentsGiveNoListsAndLongNamesAreCut) {
  struct Case {
    const char* name;
    std::string text;
  };
  // The unclosed Sub makes the document not well formed, and nothing is kept, not even the market
  // opened before it.
  const Case bad[] = {{"not well formed", SortMar("<Item Mar=\"a\"><Sub Name=\"b\" File=\"c\"></Item>")},
                      {"empty", ""}};
  for (const auto& c : bad) {
    CMarketLists lists;
    Load(lists, c.text);
    EXPECT_TRUE(lists.Markets().empty()) << c.name;
    EXPECT_TRUE(lists.Subs().empty()) << c.name;
  }
  CMarketLists missing;
  missing.LoadSortMar(u"/nonexistent/SortMar.xml");
  EXPECT_TRUE(missing.Subs().empty());

  CMarketLists lists;
  // 11 Chinese characters are 22 GBK bytes: cut to 10 characters, never half of one.
  Load(
      lists,
      SortMar(
          R"(<Item Mar="一二三四五六七八九十十" Tag="0"><Sub Name="a一二三四五六七八九十" File="abcdefghijklmnopqrstuvwxyz"/></Item>)"));
  ASSERT_EQ(lists.Subs().size(), 1u);
  // 20 bytes are the ten whole characters. The list name starts with one ASCII byte, so it keeps 1
  // + 9 * 2 = 19 bytes, because a tenth character would need 21. The file name keeps its first 20
  // letters.
  EXPECT_EQ(std::string(lists.Markets()[0].name.data()).size(), 20u);
  EXPECT_EQ(std::string(lists.Subs()[0].name.data()).size(), 19u);
  EXPECT_STREQ(lists.Subs()[0].file.data(), "abcdefghijklmnopqrst");
}

TEST(MarketLists, ListFileNamesStayInsideTheListFolder) {
  struct Case {
    const char* file;
    bool allowed;
  };
  // Only a bare file name is allowed. Parent references with either separator, a subfolder, a
  // drive prefix, an empty name and a ".." anywhere in the name all give an empty path.
  const Case cases[] = {{"SHCU.dat", true}, {"..\\SelfSelectCode.dat", false},
                        {"../x", false},    {"sub/x.dat", false},
                        {"C:x", false},     {"", false},
                        {"a..b", false}};
  for (const auto& c : cases) {
    SortSub sub;
    std::strncpy(sub.file.data(), c.file, 20);
    platform::WString path = CMarketLists::CodeListPath(u"/app", sub);
    // An allowed name is joined under the folder's CodeList with backslashes.
    if (c.allowed)
      EXPECT_EQ(path, u"/app\\CodeList\\" + platform::Utf8ToWide(c.file)) << c.file;
    else
      EXPECT_TRUE(path.empty()) << c.file;
  }
}

}  // namespace
}  // namespace screens
