// The codes dialog in this process: its layout in both orientations and the
// rules of its lists, on a code table image.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/ComboBox.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "screens/CSetCodeDialog.h"
#include "session/CodeTable.h"
#include "tests/screens/settings/CodeFixture.h"

namespace {

using namespace platform::ui;
using screens::CSetCodeDialog;
using settingstest::kFixtureMarket;

// Runs the real codes dialog modally; the script is posted from OnInitDialog so it runs inside the
// dialog's own message loop, and EndDialog(IDOK) afterwards makes each test's DoModal return IDOK.
class ScriptedCodeDialog : public CSetCodeDialog {
 public:
  ScriptedCodeDialog(session::CCodeTable& table, std::vector<uint16_t> markets,
                     std::function<void(ScriptedCodeDialog&)> script)
      : CSetCodeDialog(table, std::move(markets), nullptr), script_(std::move(script)) {}
  // Left is the result list filled by market choice or search; Right is the list of chosen codes.
  ListBox& Left() { return *Item<ListBox>(kResultList); }
  ListBox& Right() { return *Item<ListBox>(kCodeList); }
  std::vector<std::u16string> Texts(ListBox& l) {
    std::vector<std::u16string> out;
    for (int i = 0; i < l.GetCount(); ++i) out.push_back(l.GetText(i));
    return out;
  }
  // Reads the chosen codes through GetCodes into a buffer of kMaxCodes records and keeps only
  // their quote codes, in the dialog's order.
  std::vector<std::string> Codes() const {
    session::CodeRecord out[kMaxCodes];
    std::vector<std::string> codes;
    for (int i = 0, n = GetCodes(out, kMaxCodes); i < n; ++i) codes.emplace_back(out[i].QuoteCode());
    return codes;
  }
  // Calls OnSearch directly after setting the text, so the lists are already updated when the
  // script's next check runs.
  void Search(const std::u16string& text) {
    SetDlgItemText(kSearchText, text);
    OnSearch();
  }

 protected:
  // The base initialization must run first so the controls exist; the posted task runs only after
  // this returns and the loop starts.
  bool OnInitDialog() override {
    CSetCodeDialog::OnInitDialog();
    MessageQueue::Current()->PostTask([this] {
      script_(*this);
      EndDialog(IDOK);
    });
    return true;
  }

 private:
  std::function<void(ScriptedCodeDialog&)> script_;
};

class CodesDialog : public ::testing::Test {
 protected:
  // Starts upright at 240 by 320 and loads the image with the server's codes, so market 0 has a
  // name for the combo to show.
  void SetUp() override {
    SetScreenSize(240, 320);
    table.LoadFromBytes(settingstest::CodeTableImage(true));
  }
  // Restores the upright size, because the layout test rotates the screen.
  void TearDown() override { SetScreenSize(240, 320); }
  // The result of FindCode is not checked; the fixture image holds every quote code used here.
  session::CodeRecord Fixture(const char* quote) {
    session::CodeRecord r;
    table.FindCode(kFixtureMarket, quote, r);
    return r;
  }
  session::CCodeTable table;
};

// The dialog's own table of placements: left and right in 24ths (upright) or
// 30ths (sideways) of the width, top and bottom in 30ths or 24ths of H; -1
// is the first row's top. The combo box shows one line: its bottom is that of
// the first row.
struct Expected {
  int id;
  int upright[4];
  int sideways[4];
};
// For example, 1033 upright in a 240-wide client spans 240*1/24 = 10 to 240*10/24 = 100 across.
const Expected kTable[] = {
    {1033, {1, -1, 10, 3}, {1, -1, 7, 10}},     {1035, {11, -1, 23, 3}, {7, -1, 15, 3}},
    {1034, {1, 4, 12, 6}, {17, -1, 22, 3}},     {1036, {15, 4, 22, 6}, {23, -1, 29, 3}},
    {1024, {1, 7, 9, 25}, {1, 4, 10, 23}},      {1023, {15, 7, 23, 25}, {15, 4, 24, 23}},
    {1037, {10, 7, 14, 9}, {11, 4, 14, 7}},     {1038, {10, 10, 14, 12}, {11, 8, 14, 11}},
    {1039, {10, 13, 14, 15}, {11, 12, 14, 15}}, {1030, {10, 16, 14, 18}, {11, 16, 14, 19}},
    {1029, {10, 19, 14, 21}, {11, 20, 14, 23}}, {1040, {3, 26, 10, 29}, {25, 8, 29, 11}},
    {1041, {14, 26, 21, 29}, {25, 16, 29, 19}},
};

TEST_F(CodesDialog, ControlsFollowTheLayoutTableUprightAndSideways) {
  auto check = [](ScriptedCodeDialog& d, bool upright) {
    const int cx = d.ClientRect().Width();
    // The height is capped at the screen's height, so the expected rectangles never extend past
    // the screen.
    const int h = std::min(d.ClientRect().Height(), GetSystemMetrics(SM_CYSCREEN));
    const int across = upright ? 24 : 30, down = upright ? 30 : 24;
    // The first row's top is half a row: with h = 300 upright, a row is 300/30 = 10 and the top is
    // 300/60 = 5.
    const int first = upright ? h / 60 : h / 48;
    for (const Expected& e : kTable) {
      SCOPED_TRACE(e.id);
      const int* v = upright ? e.upright : e.sideways;
      const platform::Rect want{cx * v[0] / across, v[1] < 0 ? first : h * v[1] / down, cx * v[2] / across,
                                h * v[3] / down};
      ASSERT_NE(d.GetDlgItem(e.id), nullptr);
      EXPECT_EQ(d.GetDlgItem(e.id)->WindowRect(), want);
    }
  };
  // Checks the upright layout, then sideways, then upright again, so a second rotation must
  // restore the first placements.
  ScriptedCodeDialog d(table, {kFixtureMarket}, [&](ScriptedCodeDialog& dlg) {
    EXPECT_EQ(dlg.Text(), u"设置自选代码");
    EXPECT_EQ(dlg.ClientRect().Width(), 240);
    check(dlg, true);
    RotateScreen();
    EXPECT_EQ(dlg.ClientRect().Width(), 320);
    check(dlg, false);
    RotateScreen();
    check(dlg, true);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
}

TEST_F(CodesDialog, ListsKeepLeftEntryIEqualToResultIAndTheRightListEqualToTheCodes) {
  // The saved order is S004 then S003, and the right list keeps it rather than the table's order.
  const session::CodeRecord saved[] = {Fixture("S004"), Fixture("S003")};
  // Market 77 is not in the table; the combo lists it as "未添加" and it gives no results.
  ScriptedCodeDialog d(table, {kFixtureMarket, 0, 77}, [&](ScriptedCodeDialog& dlg) {
    auto& combo = *dlg.Item<ComboBox>(CSetCodeDialog::kMarketCombo);
    ASSERT_EQ(combo.GetCount(), 3);
    EXPECT_EQ(combo.GetLBText(0), u"测试股票");
    EXPECT_EQ(combo.GetLBText(1), table.GetMarketName(0));
    EXPECT_EQ(combo.GetLBText(2), u"未添加");
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(dlg.Texts(dlg.Left()),
              (std::vector<std::u16string>{u"招商银行", u"重庆啤酒", u"西藏药业", u"中信证券", u"中信"}));
    EXPECT_EQ(dlg.Texts(dlg.Right()), (std::vector<std::u16string>{u"中信证券", u"西藏药业"}));

    // An unknown market lists nothing; choosing it empties the left list.
    combo.SetCurSel(2);
    dlg.OnMarketChange();
    EXPECT_TRUE(dlg.Results().empty());
    EXPECT_EQ(dlg.Left().GetCount(), 0);

    // Lower case finds what upper case finds; an empty text empties both.
    dlg.Search(u"yh");
    EXPECT_EQ(dlg.Texts(dlg.Left()), std::vector<std::u16string>{u"招商银行"});
    dlg.Search(u"");
    EXPECT_EQ(dlg.Left().GetCount(), 0);
    EXPECT_TRUE(dlg.Results().empty());
    // With no result selected, OnAdd adds nothing and the count stays at the two saved codes.
    dlg.Left().SetCurSel(-1);
    dlg.OnAdd();
    EXPECT_EQ(dlg.CodeCount(), 2);

    // "中信" begins "中信证券", which is chosen: not added. The longer name
    // would be added beside the shorter one.
    dlg.Search(u"ZX");
    ASSERT_EQ(dlg.Texts(dlg.Left()), (std::vector<std::u16string>{u"中信证券", u"中信"}));
    // Index 1 is "中信", the shorter of the two names.
    dlg.Left().SetCurSel(1);
    dlg.OnAdd();
    EXPECT_EQ(dlg.Codes(), (std::vector<std::string>{"S004", "S003"}));
    dlg.Search(u"CQ");
    dlg.Left().SetCurSel(0);
    dlg.OnAdd();
    // A second add of the same code leaves the list at three entries.
    dlg.OnAdd();  // already there
    EXPECT_EQ(dlg.Codes(), (std::vector<std::string>{"S004", "S003", "S002"}));

    // Up on the first and down on the last do nothing; a move keeps the selection.
    dlg.Right().SetCurSel(0);
    dlg.OnUp();
    dlg.Right().SetCurSel(2);
    dlg.OnDown();
    EXPECT_EQ(dlg.Codes(), (std::vector<std::string>{"S004", "S003", "S002"}));
    // OnDown at the last entry did nothing, so this first OnUp moves S002 from index 2 to index 1.
    dlg.OnUp();
    EXPECT_EQ(dlg.Right().GetCurSel(), 1);
    dlg.OnUp();
    EXPECT_EQ(dlg.Right().GetCurSel(), 0);
    EXPECT_EQ(dlg.Codes(), (std::vector<std::string>{"S002", "S004", "S003"}));
    EXPECT_EQ(dlg.Texts(dlg.Right()), (std::vector<std::u16string>{u"重庆啤酒", u"中信证券", u"西藏药业"}));
    dlg.Right().SetCurSel(1);
    dlg.OnRemove();
    EXPECT_EQ(dlg.Codes(), (std::vector<std::string>{"S002", "S003"}));
    EXPECT_EQ(dlg.Texts(dlg.Right()), (std::vector<std::u16string>{u"重庆啤酒", u"西藏药业"}));
    // GetCodes copies at most the given capacity: one record gives the first code, and zero gives
    // none.
    session::CodeRecord one[1];
    EXPECT_EQ(dlg.GetCodes(one, 1), 1);
    EXPECT_EQ(one[0].QuoteCode(), "S002");
    EXPECT_EQ(dlg.GetCodes(one, 0), 0);
    dlg.OnReset();
    EXPECT_EQ(dlg.CodeCount(), 0);
    EXPECT_EQ(dlg.Right().GetCount(), 0);
  });
  // SetCodes runs before DoModal, so the saved codes are in place before the script runs; the
  // later calls with 0 and 31 must leave those two codes unchanged.
  d.SetCodes(saved, 2);
  d.SetCodes(saved, 0);   // ignored
  d.SetCodes(saved, 31);  // ignored
  EXPECT_EQ(d.DoModal(), IDOK);
}

TEST_F(CodesDialog, NoMarketsLeavesTheComboEmptyAndOnlyTheSearchFillsTheLeftList) {
  // No markets are passed, so the combo stays empty.
  ScriptedCodeDialog d(table, {}, [&](ScriptedCodeDialog& dlg) {
    EXPECT_EQ(dlg.Item<ComboBox>(CSetCodeDialog::kMarketCombo)->GetCount(), 0);
    EXPECT_EQ(dlg.Left().GetCount(), 0);
    // With no market chosen, the search still finds the fixture market's instrument by its
    // initials.
    dlg.Search(u"XZYY");
    EXPECT_EQ(dlg.Texts(dlg.Left()), std::vector<std::u16string>{u"西藏药业"});
  });
  EXPECT_EQ(d.DoModal(), IDOK);
}

}  // namespace
