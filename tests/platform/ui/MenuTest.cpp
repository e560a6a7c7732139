/*
 * Tests that menus load from registered templates, can be searched and edited at run time, and
 * that menu bars and popup menus turn screen taps into commands on a dialog. Each dialog test
 * registers its templates, then opens a MenuDialog modally. The dialog's script runs from a task
 * posted once the dialog has initialised. Steps that depend on an earlier tap are posted as nested
 * tasks, so each one runs after that tap's input has been handled. The dialog records every
 * command it receives, and the tests compare that list after DoModal returns.
 */
#include <gtest/gtest.h>

#include "platform/ui/Dialog.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"

namespace platform::ui {
namespace {

// The popup entry in kMain gives a count of 2 for these two entries. Items appended later follow
// them, so the first appended item is at index 2 and the second at index 3.
const MenuItemTemplate kMarkets[] = {{u"自选品种", 32819}, {u"", 0, MF_SEPARATOR}};
const MenuItemTemplate kMain[] = {
    {u"退出", 1023},
    {u"关于", 32773},
    {u"", 0, MF_SEPARATOR},
    {u"行情选择", 0, MF_POPUP, kMarkets, 2},
};
// ButtonRect indexes follow this order. Index 0 is the drop-down for menu template 7001, index 1
// the separator, and indexes 2 and 3 the image buttons sending 32891 and 32892.
const MenuBarButton kButtons[] = {
    {MenuBarButtonKind::DropDown, u"菜单", 0, 7001, 0},
    {MenuBarButtonKind::Separator},
    {MenuBarButtonKind::Image, u"", 32891, 0, 0},
    {MenuBarButtonKind::Image, u"", 32892, 0, 1},
};
const MenuBarTemplate kBar{7002, kButtons, 7003, 9};
const DialogTemplate kDlg{7004, u"菜单测试", {}, {}, true};

// Collects commands, with a range for the market entries added at run time.
class MenuDialog : public Dialog {
 public:
  std::vector<int> commands;
  std::function<void(MenuDialog&)> script;
  // 7004 must match the id of a registered DialogTemplate, so each test registers kDlg before
  // constructing a MenuDialog.
  MenuDialog() : Dialog(7004) {
    OnCommand(32891, &MenuDialog::OnKLine);
    // Market items appended at run time (31000, 31001, 31002, 31005 in these tests) all fall in
    // this range, so they need no handler of their own.
    OnCommandRange(31000, 31500, &MenuDialog::OnMarket);
    OnCommand(32773, &MenuDialog::OnAbout);
    OnCommand(7010, &MenuDialog::OnHelp);
  }

 protected:
  bool OnInitDialog() override {
    // Posting rather than calling lets the script run inside the dialog's own loop, where its taps
    // are delivered. script must be set before DoModal, because calling an empty std::function
    // throws std::bad_function_call.
    MessageQueue::Current()->PostTask([this] { script(*this); });
    return true;
  }

 private:
  void OnKLine() { commands.push_back(32891); }
  void OnMarket(int id) { commands.push_back(id); }
  void OnAbout() { commands.push_back(32773); }
  void OnHelp() { commands.push_back(7010); }
};

TEST(Menu, LoadsFindsByTextAndGrowsAtRunTime) {
  RegisterMenuTemplate(7001, kMain);
  auto menu = Menu::Load(7001);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(Menu::Load(99999), nullptr);
  EXPECT_EQ(menu->GetItemCount(), 4);
  EXPECT_EQ(menu->FindItemByText(u"关于"), 1);
  EXPECT_EQ(menu->FindItemByText(u"关"), -1);  // whole text only
  Menu* markets = menu->FindSubMenuByText(u"行情选择");
  ASSERT_NE(markets, nullptr);
  EXPECT_EQ(menu->GetItemId(3), -1);  // a submenu has no command
  markets->Append(MF_STRING, 31000, u"上海期货");
  markets->Append(MF_STRING, 31001, u"大连商品");
  // The two template entries plus the two appended items give 4.
  EXPECT_EQ(markets->GetItemCount(), 4);
  EXPECT_EQ(markets->GetItemText(3), u"大连商品");
  EXPECT_TRUE(menu->CheckItem(31001, true));  // found through the submenu
  EXPECT_TRUE(menu->EnableItem(1023, false));
  EXPECT_FALSE(menu->IsItemEnabled(1023));
  // No item anywhere in the menu tree has id 4242, so the call reports failure.
  EXPECT_FALSE(menu->CheckItem(4242, true));
  EXPECT_TRUE(markets->RemoveById(31000));
  // After the removal the submenu holds three items, so position 9 is out of range and the insert
  // is refused.
  EXPECT_FALSE(markets->Insert(9, MF_STRING, 1, u"x"));
}

TEST(MenuBar, ButtonsSendCommandsAndTheDropDownOpensItsMenu) {
  RegisterMenuTemplate(7001, kMain);
  RegisterMenuBarTemplate(kBar);
  RegisterDialogTemplate(kDlg);
  MenuDialog d;
  WindowHandle dialog = 0;
  d.script = [&dialog](MenuDialog& dlg) {
    // The handle is kept so that, after DoModal returns, the test can check that the bar's
    // registration went away with the dialog.
    dialog = dlg.Handle();
    MenuBar* bar = MenuBar::CreateFor(dlg, 7002);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(MenuBar::Of(dlg.Handle()), bar);
    // The usable height under the bar, as the dialogs compute it.
    EXPECT_EQ(bar->WindowRect(), (Rect{0, 320 - MenuBar::Height(), 240, 320}));
    EXPECT_EQ(dlg.WindowRect().bottom, bar->WindowRect().top);
    bar->GetMenu()->FindSubMenuByText(u"行情选择")->Append(MF_STRING, 31002, u"郑州商品");

    // An image button.
    Rect b = bar->ButtonRect(2);
    // A tap 3 pixels inside the button's top-left corner, converted to screen coordinates,
    // delivers 32891 as the first recorded command.
    TapScreen(bar->ClientToScreen({b.left + 3, b.top + 3}));
    // Each step is queued behind the input of the one before.
    auto q = MessageQueue::Current();
    q->PostTask([bar, q, &dlg] {
      // The drop-down opens its menu above the bar.
      Rect m = bar->ButtonRect(0);
      TapScreen(bar->ClientToScreen({m.left + 3, m.top + 3}));
      q->PostTask([q, &dlg] {
        Popup* top = Popup::Active();
        ASSERT_NE(top, nullptr);
        // Second item "关于" (rows of 20 pixels after a 1-pixel frame).
        Rect r = top->ScreenRect();
        TapScreen({r.left + 10, r.top + 1 + 20 + 5});
        // Ending the dialog is posted behind the menu tap, so 32773 is recorded before DoModal
        // returns.
        q->PostTask([&dlg] { dlg.EndDialog(IDOK); });
      });
    });
  };
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.commands, (std::vector<int>{32891, 32773}));
  EXPECT_EQ(MenuBar::Of(dialog), nullptr);  // went with its dialog
}

// A menu and eight image buttons, as the main quote dialog has them, fit the
// upright screen's 240 pixels: every button lies inside the bar, none under
// another; sideways they keep their usual width.
TEST(MenuBar, EightImageButtonsFitTheUprightScreen) {
  // One drop-down, one separator and eight image buttons: ten buttons in all, with image indexes 0
  // to 7.
  static const MenuBarButton kEight[] = {
      {MenuBarButtonKind::DropDown, u"菜单", 0, 7001, 0}, {MenuBarButtonKind::Separator},
      {MenuBarButtonKind::Image, u"", 32891, 0, 0},       {MenuBarButtonKind::Image, u"", 32892, 0, 1},
      {MenuBarButtonKind::Image, u"", 32893, 0, 2},       {MenuBarButtonKind::Image, u"", 32897, 0, 3},
      {MenuBarButtonKind::Image, u"", 32894, 0, 4},       {MenuBarButtonKind::Image, u"", 32895, 0, 5},
      {MenuBarButtonKind::Image, u"", 32896, 0, 6},       {MenuBarButtonKind::Image, u"", 32903, 0, 7},
  };
  static const MenuBarTemplate kEightBar{7030, kEight, 7031, 9};
  RegisterMenuTemplate(7001, kMain);
  RegisterMenuBarTemplate(kEightBar);
  // A bitmap 144 by 16 pixels, that is nine 16-pixel squares side by side.
  RegisterBitmap(7031, Bitmap(16 * 9, 16));
  RegisterDialogTemplate(kDlg);
  for (const Size screen : {Size{240, 320}, Size{320, 240}}) {
    SCOPED_TRACE(screen.cx);
    SetScreenSize(screen.cx, screen.cy);
    MenuDialog d;
    d.script = [screen](MenuDialog& dlg) {
      MenuBar* bar = MenuBar::CreateFor(dlg, 7030);
      ASSERT_NE(bar, nullptr);
      ASSERT_EQ(bar->ClientRect().Width(), screen.cx);
      int right = 0;
      for (int i = 0; i < bar->ButtonCount(); ++i) {
        const Rect b = bar->ButtonRect(i);
        // right starts at 0 and then holds the previous button's right edge. A strictly greater
        // left edge therefore keeps a gap before every button and rules out any overlap.
        EXPECT_GT(b.left, right) << i;
        EXPECT_LT(b.right, screen.cx) << i;
        if (i >= 2) {
          // Only the image buttons (index 2 onward) are held to these minimum widths. For example,
          // eight buttons at 18 pixels take 144 of the upright screen's 240.
          EXPECT_GE(b.Width(), screen.cx == 240 ? 18 : 24) << i;
        }
        right = b.right;
      }
      dlg.EndDialog(IDOK);
    };
    EXPECT_EQ(d.DoModal(), IDOK);
  }
  // Restores the default size so that later tests again see the upright 240 by 320 screen.
  SetScreenSize(240, 320);
}

TEST(MenuBar, AMenuResourceGivesOneButtonPerTopLevelItem) {
  static const MenuItemTemplate kSettings[] = {{u"设置站点", 32817}, {u"退出", 32824}};
  // At top level there are one popup and one plain item, which the bar turns into a drop-down and
  // a text button.
  static const MenuItemTemplate kMenu[] = {{u"设置", 0, MF_POPUP, kSettings, 2}, {u"帮助", 7010}};
  RegisterMenuTemplate(7020, kMenu);
  RegisterDialogTemplate(kDlg);
  MenuDialog d;
  d.script = [](MenuDialog& dlg) {
    EXPECT_EQ(MenuBar::CreateFromMenu(dlg, 99999), nullptr);
    MenuBar* bar = MenuBar::CreateFromMenu(dlg, 7020);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(MenuBar::Of(dlg.Handle()), bar);
    ASSERT_EQ(bar->ButtonCount(), 2);
    Menu* settings = bar->GetMenu(0);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetItemCount(), 2);
    EXPECT_EQ(settings->GetItemId(1), 32824);
    EXPECT_EQ(bar->GetMenu(1), nullptr) << "a plain item is a text button, no drop-down";
    // The plain item's button sends its command.
    Rect b = bar->ButtonRect(1);
    // Button 1 is the plain "帮助" item, so the tap sends 7010, which OnHelp records.
    TapScreen(bar->ClientToScreen({b.left + 3, b.top + 3}));
    MessageQueue::Current()->PostTask([&dlg] { dlg.EndDialog(IDOK); });
  };
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_EQ(d.commands, (std::vector<int>{7010}));
  // The template stays whole for the next bar.
  auto again = Menu::Load(7020);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->GetSubMenu(0), nullptr);
}

TEST(Menu, TrackPopupMenuSubmenusAndTheCommandRange) {
  RegisterDialogTemplate(kDlg);
  MenuDialog d;
  int chosen = -1, dismissed = -1;
  d.script = [&](MenuDialog& dlg) {
    // TrackPopupMenu blocks until a choice is made or the menu is dismissed. The taps are
    // therefore posted before the call, so they run inside its loop.
    Menu menu;
    menu.Append(MF_STRING, 1, u"一");
    Menu* sub = menu.AppendSubMenu(u"市场");
    sub->Append(MF_STRING, 31005, u"上海");
    auto q = MessageQueue::Current();
    // Open the submenu, then (behind that tap) choose its item.
    q->PostTask([q] {
      Rect r = Popup::Active()->ScreenRect();
      // The second row is the "市场" submenu entry. Tapping it opens the submenu, which becomes
      // Popup::Active for the next tap.
      TapScreen({r.left + 10, r.top + 1 + 20 + 5});
      q->PostTask([] {
        Rect r = Popup::Active()->ScreenRect();
        // The submenu's first row, 5 pixels below its 1-pixel frame, is "上海" with id 31005.
        TapScreen({r.left + 10, r.top + 1 + 5});
      });
    });
    chosen = TrackPopupMenu(menu, {10, 100}, dlg);
    // A tap outside dismisses the menu: no command.
    q->PostTask([] { TapScreen({230, 280}); });
    // A dismissed menu returns 0, and the dialog records no command for it.
    dismissed = TrackPopupMenu(menu, {10, 100}, dlg);
    EXPECT_EQ(Popup::Active(), nullptr);
    q->PostTask([&dlg] { dlg.EndDialog(IDOK); });
  };
  d.DoModal();
  EXPECT_EQ(chosen, 31005);
  EXPECT_EQ(dismissed, 0);
  EXPECT_EQ(d.commands, (std::vector<int>{31005}));  // through the command range
}

}  // namespace
}  // namespace platform::ui
