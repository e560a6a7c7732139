#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/ui/Button.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Input.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {
namespace {

constexpr int kNumber = 10, kCheck = 11, kRadioA = 12, kRadioB = 13, kRadioC = 14, kOther = 15, kHidden = 16,
              kDisabled = 17, kLabel = 18;

const ControlTemplate kUpright[] = {
    {kNumber, ControlKind::Edit, WS_TABSTOP | ES_NUMBER, u"", {10, 10, 100, 30}},
    {kCheck, ControlKind::Button, WS_TABSTOP | BS_AUTOCHECKBOX, u"check", {10, 40, 100, 60}},
    {kRadioA, ControlKind::Button, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, u"a", {10, 70, 60, 90}},
    {kRadioB, ControlKind::Button, BS_AUTORADIOBUTTON, u"b", {70, 70, 120, 90}},
    {kRadioC, ControlKind::Button, BS_AUTORADIOBUTTON, u"c", {130, 70, 180, 90}},
    {kOther, ControlKind::Button, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, u"other", {10, 100, 60, 120}},
    {kHidden, ControlKind::Edit, WS_TABSTOP, u"", {10, 130, 60, 150}, 0, true},
    {kDisabled, ControlKind::Edit, WS_TABSTOP | WS_DISABLED, u"", {70, 130, 120, 150}},
    {kLabel, ControlKind::Static, SS_LEFT, u"label", {10, 160, 100, 180}},
};
const ControlTemplate kSideways[] = {
    {kNumber, ControlKind::Edit, 0, u"", {150, 10, 300, 30}},
    {kLabel, ControlKind::Static, 0, u"", {150, 40, 300, 60}},
};
const DialogTemplate kUprightDlg{900, u"测试", {0, 0, 240, 268}, kUpright, true};
const DialogTemplate kSidewaysDlg{901, u"测试", {0, 0, 320, 188}, kSideways, true};

// Runs a dialog; `script` runs once inside its loop (posted before DoModal).
class ScriptedDialog : public Dialog {
 public:
  explicit ScriptedDialog(std::function<void(ScriptedDialog&)> script, Window* parent = nullptr)
      : Dialog(900, parent), script_(std::move(script)) {}
  int number = 7;
  int check = BST_CHECKED;
  int radio = 1;
  std::vector<WParam> sizes;

 protected:
  bool OnInitDialog() override {
    MessageQueue::Current()->PostTask([this] { script_(*this); });
    return true;
  }
  void DoDataExchange(DataExchange& dx) override {
    dx.Int(kNumber, number);
    dx.Check(kCheck, check);
    dx.Radio(kRadioA, radio);
  }
  void OnSize(WParam, int cx, int cy) override { sizes.push_back(MakeWParam(cx, cy)); }

 private:
  std::function<void(ScriptedDialog&)> script_;
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterDialogTemplate(kUprightDlg);
    RegisterDialogTemplate(kSidewaysDlg);
    SetScreenSize(240, 320);
  }
  void TearDown() override { SetScreenSize(240, 320); }
};

TEST_F(DialogTest, EndsWithKeysOrAnyCode) {
  struct Case {
    const char* name;
    std::function<void(ScriptedDialog&)> script;
    int expected;
  };
  const Case cases[] = {
      {"escape", [](ScriptedDialog&) { PressKey(VK_ESCAPE); }, IDCANCEL},
      // OK runs the data exchange, so the number field needs a number.
      {"enter in a single-line edit",
       [](ScriptedDialog& d) {
         d.SetDlgItemText(kNumber, u"1");
         PressKey(VK_RETURN);
       },
       IDOK},
      {"device OK key",
       [](ScriptedDialog& d) {
         d.SetDlgItemText(kNumber, u"1");
         PressOkKey();
       },
       IDOK},
      {"close", [](ScriptedDialog& d) { d.PostMessage(WM_CLOSE); }, IDCANCEL},
      {"any code", [](ScriptedDialog& d) { d.EndDialog(4711); }, 4711},
  };
  for (const auto& c : cases) {
    ScriptedDialog d(c.script);
    EXPECT_EQ(d.DoModal(), c.expected) << c.name;
    EXPECT_FALSE(d.IsCreated()) << c.name;
  }
}

TEST_F(DialogTest, MissingTemplateFails) {
  Dialog d(4242);
  EXPECT_EQ(d.DoModal(), -1);
}

TEST_F(DialogTest, DataExchangeLoadsSavesAndRefusesBadIntegers) {
  bool loaded = false, savedBad = true, savedGood = false;
  bool focusOnBadField = false;
  ScriptedDialog d([&](ScriptedDialog& dlg) {
    loaded = dlg.UpdateData(false);
    EXPECT_EQ(dlg.GetDlgItemText(kNumber), u"7");
    EXPECT_EQ(dlg.IsDlgButtonChecked(kCheck), BST_CHECKED);
    EXPECT_EQ(dlg.IsDlgButtonChecked(kRadioB), BST_CHECKED);
    dlg.SetDlgItemText(kNumber, u"12a");
    dlg.CheckDlgButton(kCheck, BST_UNCHECKED);
    dlg.CheckRadioButton(kRadioA, kRadioC, kRadioC);
    // The bad value shows the error box; it is answered from inside its loop.
    MessageQueue::Current()->PostTask([] { PressOkKey(); });
    savedBad = dlg.UpdateData(true);
    focusOnBadField = GetFocus() == dlg.GetDlgItem(kNumber)->Handle();
    dlg.SetDlgItemText(kNumber, u"-12");
    savedGood = dlg.UpdateData(true);
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
  EXPECT_TRUE(loaded);
  EXPECT_FALSE(savedBad);
  EXPECT_TRUE(focusOnBadField);
  EXPECT_TRUE(savedGood);
  EXPECT_EQ(d.number, -12);
  EXPECT_EQ(d.check, BST_UNCHECKED);
  EXPECT_EQ(d.radio, 2);
}

TEST_F(DialogTest, IntegerTextIsReadStrictly) {
  struct Case {
    const char16_t* text;
    std::optional<int> value;
  };
  const Case cases[] = {
      {u"12", 12},
      {u" -5 ", -5},
      {u"+3", 3},
      {u"", std::nullopt},
      {u"abc", std::nullopt},
      {u"1 2", std::nullopt},
      {u"-", std::nullopt},
      {u"2147483647", 2147483647},
      {u"2147483648", std::nullopt},
      {u"-2147483648", -2147483647 - 1},
      {u"99999999999999999999", std::nullopt},
  };
  ScriptedDialog d([&](ScriptedDialog& dlg) {
    for (const auto& c : cases) {
      dlg.SetDlgItemText(kLabel, c.text);
      EXPECT_EQ(dlg.GetDlgItemInt(kLabel), c.value)
          << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
    dlg.EndDialog(IDOK);
  });
  d.DoModal();
}

TEST_F(DialogTest, RadioGroupsTabOrderAndFocus) {
  ScriptedDialog d([&](ScriptedDialog& dlg) {
    auto* a = dlg.Item<Button>(kRadioA);
    auto* b = dlg.Item<Button>(kRadioB);
    auto* other = dlg.Item<Button>(kOther);
    other->Click();
    a->Click();
    b->Click();
    // b took the check from a but not from the next group.
    EXPECT_EQ(a->GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(b->GetCheck(), BST_CHECKED);
    EXPECT_EQ(other->GetCheck(), BST_CHECKED);
    // The first tab stop has the focus; Tab skips hidden and disabled controls and wraps.
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
      order.push_back(FromHandle(GetFocus())->Id());
      Message m{GetFocus(), WM_KEYDOWN, VK_TAB, 0};
      TranslateAndDispatch(m);
    }
    EXPECT_EQ(order, (std::vector<int>{kNumber, kCheck, kRadioA, kOther, kNumber}));
    // A Tab aimed at a control moves on from that control, wherever the
    // focus is (an on-screen key posts it for the field it types into).
    const struct {
      int aimedAt;
      int next;
    } aimed[] = {{kCheck, kRadioA}, {kOther, kNumber}, {kLabel, kCheck}};  // the label is no tab stop: from the focus
    for (const auto& c : aimed) {
      SCOPED_TRACE(c.aimedAt);
      dlg.GotoDlgCtrl(kNumber);
      Message m{dlg.GetDlgItem(c.aimedAt)->Handle(), WM_KEYDOWN, VK_TAB, 0};
      TranslateAndDispatch(m);
      EXPECT_EQ(FromHandle(GetFocus())->Id(), c.next);
    }
    dlg.EndDialog(IDOK);
  });
  d.DoModal();
}

TEST_F(DialogTest, NestedModalDialogsDisableTheOwnerAndReturnInOrder) {
  int inner = 0;
  bool ownerDisabled = false, ownerEnabledAfter = false;
  ScriptedDialog outer([&](ScriptedDialog& o) {
    ScriptedDialog in(
        [&](ScriptedDialog& i) {
          ownerDisabled = !o.IsEnabled();
          EXPECT_EQ(GetForegroundWindow(), i.Handle());
          i.EndDialog(7);
        },
        &o);
    inner = in.DoModal();
    ownerEnabledAfter = o.IsEnabled();
    EXPECT_EQ(GetForegroundWindow(), o.Handle());
    o.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(outer.DoModal(), IDCANCEL);
  EXPECT_EQ(inner, 7);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(ownerEnabledAfter);
}

// Another program brings a window forward while a chain of its modal
// dialogs is open: the dialogs must stay above it, the innermost in front and
// taking taps, instead of the disabled owner swallowing them.
TEST_F(DialogTest, RaisingAnOwnerKeepsItsOpenDialogsAboveItAndAnswering) {
  std::vector<WindowHandle> order;
  WindowHandle front = 0, innermostHandle = 0, innerHandle = 0, outerHandle = 0;
  int checkedBefore = -1, checkedAfter = -1;
  ScriptedDialog outer([&](ScriptedDialog& o) {
    ScriptedDialog inner(
        [&](ScriptedDialog& i) {
          ScriptedDialog innermost(
              [&](ScriptedDialog& k) {
                outerHandle = o.Handle();
                innerHandle = i.Handle();
                innermostHandle = k.Handle();
                SetForegroundWindow(o.Handle());
                order = WindowRegistry::Instance().TopLevelOrder();
                front = GetForegroundWindow();
                auto* box = static_cast<Button*>(k.GetDlgItem(kCheck));
                checkedBefore = box->GetCheck();
                Rect check = box->ScreenRect();
                EXPECT_TRUE(TapScreen({(check.left + check.right) / 2, (check.top + check.bottom) / 2}));
                MessageQueue::Current()->PostTask([&] {
                  checkedAfter = static_cast<Button*>(k.GetDlgItem(kCheck))->GetCheck();
                  k.EndDialog(IDCANCEL);
                });
              },
              &i);
          innermost.DoModal();
          i.EndDialog(IDCANCEL);
        },
        &o);
    inner.DoModal();
    o.EndDialog(IDCANCEL);
  });
  outer.DoModal();
  auto at = [&](WindowHandle h) { return std::find(order.begin(), order.end(), h) - order.begin(); };
  ASSERT_LT(at(innermostHandle), static_cast<long>(order.size()));
  EXPECT_LT(at(outerHandle), at(innerHandle));
  EXPECT_LT(at(innerHandle), at(innermostHandle));
  EXPECT_EQ(front, innermostHandle);
  EXPECT_NE(checkedBefore, checkedAfter);  // the tap reached the dialog in front
}

TEST_F(DialogTest, TurningTheScreenResizesMaximisedDialogsAndSwitchesTemplates) {
  ScriptedDialog d([&](ScriptedDialog& dlg) {
    dlg.SetSidewaysTemplate(901);
    EXPECT_EQ(dlg.WindowRect(), WorkArea());
    dlg.sizes.clear();
    RotateScreen();
    EXPECT_TRUE(IsSideways());
    EXPECT_EQ(dlg.WindowRect(), (Rect{0, kTitleBandHeight, 320, 240 - kMenuBarHeight}));
    ASSERT_FALSE(dlg.sizes.empty());
    EXPECT_EQ(dlg.sizes.back(), MakeWParam(320, 240 - kMenuBarHeight - kTitleBandHeight));
    EXPECT_EQ(dlg.GetDlgItem(kNumber)->WindowRect(), (Rect{150, 10, 300, 30}));
    EXPECT_EQ(dlg.GetDlgItem(kCheck)->WindowRect(), (Rect{10, 40, 100, 60}));  // not in the sideways template
    RotateScreen();
    EXPECT_EQ(dlg.GetDlgItem(kNumber)->WindowRect(), (Rect{10, 10, 100, 30}));
    dlg.EndDialog(IDOK);
  });
  d.DoModal();
}

// A box smaller than the screen stands centred on the work area, framed,
// and stays centred when the screen turns.
TEST_F(DialogTest, ADialogSmallerThanTheScreenIsCentredAndFramed) {
  static const ControlTemplate kBoxControls[] = {
      {IDOK, ControlKind::Button, BS_PUSHBUTTON, u"确定", {70, 130, 130, 154}}};
  static const DialogTemplate kBox{902, u"关于...", {0, 0, 200, 164}, kBoxControls};
  RegisterDialogTemplate(kBox);
  const auto centred = [](Rect work) {
    const int left = work.left + (work.Width() - 200) / 2, top = work.top + (work.Height() - 164) / 2;
    return Rect{left, top, left + 200, top + 164};
  };
  for (const Size screen : {Size{240, 320}, Size{320, 240}}) {
    SCOPED_TRACE(screen.cx);
    SetScreenSize(screen.cx, screen.cy);
    Bitmap shot;
    Rect turned;
    ScriptedDialog owner([&](ScriptedDialog& o) {
      Dialog box(902, &o);
      MessageQueue::Current()->PostTask([&] {
        Window* w = FromHandle(GetForegroundWindow());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->WindowRect(), centred(WorkArea()));
        EXPECT_TRUE(CaptureWindow(*w, shot));
        RotateScreen();
        turned = w->WindowRect();
        RotateScreen();
        box.EndDialog(IDOK);
      });
      box.DoModal();
      o.EndDialog(IDOK);
    });
    owner.DoModal();
    SetScreenSize(screen.cy, screen.cx);
    EXPECT_EQ(turned, centred(WorkArea())) << "centred on the turned screen";
    ASSERT_EQ(shot.Width(), 200);
    ASSERT_EQ(shot.Height(), 164);
    for (const Point p : {Point{0, 80}, Point{199, 80}, Point{100, 0}, Point{100, 163}})
      EXPECT_EQ(shot.GetPixel(p.x, p.y), Rgb(0, 0, 0)) << p.x << "," << p.y;
    EXPECT_EQ(shot.GetPixel(5, 80), Rgb(255, 255, 255)) << "inside the frame: the background";
  }
}

TEST_F(DialogTest, ADialogOpenedSidewaysStartsWithItsSidewaysPlaces) {
  SetScreenSize(320, 240);
  ScriptedDialog d([&](ScriptedDialog& dlg) {
    EXPECT_EQ(dlg.GetDlgItem(kNumber)->WindowRect(), (Rect{150, 10, 300, 30}));
    EXPECT_EQ(dlg.GetDlgItem(kLabel)->WindowRect(), (Rect{150, 40, 300, 60}));
    EXPECT_EQ(dlg.GetDlgItem(kCheck)->WindowRect(), (Rect{10, 40, 100, 60}));
    RotateScreen();
    EXPECT_EQ(dlg.GetDlgItem(kNumber)->WindowRect(), (Rect{10, 10, 100, 30}));
    dlg.EndDialog(IDOK);
  });
  d.SetSidewaysTemplate(901);
  d.DoModal();
}

// Colours its static controls as the sign-in dialog does.
class ColouredDialog : public ScriptedDialog {
 public:
  using ScriptedDialog::ScriptedDialog;
  bool OnCtlColor(Window& control, CtlColors& colors) override {
    if (control.ClassName() != u"Static") return false;
    colors.transparentText = true;
    colors.brush = Rgb(198, 223, 255);
    return true;
  }
};

TEST_F(DialogTest, StaticsTakeTheDialogsColoursAndScreenshotsShowThem) {
  Bitmap shot;
  ColouredDialog d([&](ScriptedDialog& dlg) {
    ASSERT_TRUE(CaptureWindow(dlg, shot));
    dlg.EndDialog(IDOK);
  });
  d.DoModal();
  ASSERT_EQ(shot.Width(), WorkArea().Width());
  // The label's corner: the brush; the dialog around it: its background.
  EXPECT_EQ(shot.GetPixel(11, 161), Rgb(198, 223, 255));
  EXPECT_EQ(shot.GetPixel(5, 161), Rgb(255, 255, 255));
}

TEST_F(DialogTest, HiddenControlMovedWithRepaintStaysOffTheScreen) {
  Bitmap shot;
  ColouredDialog d([&](ScriptedDialog& dlg) {
    // Laying out a dialog moves its hidden controls too; they must not paint.
    // Laid over bare dialog background, where no sibling covers it.
    dlg.GetDlgItem(kHidden)->Move(Rect{150, 200, 200, 220}, true);
    ASSERT_TRUE(CaptureWindow(dlg, shot));
    dlg.EndDialog(IDOK);
  });
  d.DoModal();
  for (int x = 150; x < 200; x += 7)
    for (int y = 200; y < 220; y += 3) ASSERT_EQ(shot.GetPixel(x, y), Rgb(255, 255, 255)) << x << "," << y;
}

int DifferingPixels(const Bitmap& a, const Bitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int differ = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) differ += a.GetPixel(x, y) != b.GetPixel(x, y);
  return differ;
}

// Fills its controls under the wait cursor, as dialogs that load files while
// they open do; `meanwhile` runs in the middle of it.
class BusyDialog : public ScriptedDialog {
 public:
  BusyDialog(std::function<void()> meanwhile, std::function<void(ScriptedDialog&)> script)
      : ScriptedDialog(std::move(script)), meanwhile_(std::move(meanwhile)) {}

 protected:
  bool OnInitDialog() override {
    WaitCursor wait;
    SetDlgItemText(kNumber, u"42");
    meanwhile_();
    SetDlgItemText(kLabel, u"loaded");
    return ScriptedDialog::OnInitDialog();
  }

 private:
  std::function<void()> meanwhile_;
};

// Whatever paints while a dialog is being built (a screenshot, a desktop
// window showing the wait cursor) paints controls that are not on screen
// yet: the dialog must still show whole once it opens, every control drawn,
// as it does when nothing painted meanwhile.
TEST_F(DialogTest, PaintsWhileADialogIsBuiltLeaveNoControlBlank) {
  const auto picture = [](std::function<void()> meanwhile) {
    Bitmap shot;
    BusyDialog d(std::move(meanwhile), [&](ScriptedDialog& dlg) {
      EXPECT_TRUE(CaptureWindow(dlg, shot));
      dlg.EndDialog(IDOK);
    });
    d.DoModal();
    return shot;
  };
  const Bitmap whole = picture([] {});
  ASSERT_FALSE(whole.IsEmpty());
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
  } cases[] = {
      {"the screen composed",
       [] {
         Bitmap screen;
         ComposeScreen(screen);
       }},
      {"pending paints done", [] { UpdateAllWindows(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DifferingPixels(picture(c.meanwhile), whole), 0)
        << "pixels unlike the dialog built with nothing painted meanwhile";
  }
}

// Turning the screen gives a maximised dialog a new size, and its picture
// is made anew: every control must be drawn on it again, as on a dialog
// that opened on the turned screen.
TEST_F(DialogTest, ADialogTurnedWithTheScreenShowsWhole) {
  const auto picture = [](bool turnWhileOpen) {
    Bitmap shot;
    if (!turnWhileOpen) SetScreenSize(320, 240);
    BusyDialog d([] {},
                 [&](ScriptedDialog& dlg) {
                   if (turnWhileOpen) {
                     UpdateAllWindows();  // painted upright first
                     RotateScreen();
                   }
                   EXPECT_TRUE(CaptureWindow(dlg, shot));
                   dlg.EndDialog(IDOK);
                 });
    d.DoModal();
    SetScreenSize(240, 320);
    return shot;
  };
  const Bitmap opened = picture(false);
  ASSERT_EQ(opened.Width(), 320);
  EXPECT_EQ(DifferingPixels(picture(true), opened), 0);
}

// A desktop window shows the screen composed anew only when something on it
// changed: every change that shows must come out in the picture, and the
// picture is of what was painted, never painting itself.
TEST_F(DialogTest, TheShownScreenFollowsEveryChangeAndPaintsNothing) {
  const auto check = [](ScriptedDialog& dlg) {
    UpdateAllWindows();  // this runs before the dialog's first paint
    Bitmap shown;
    std::uint64_t generation = 0;
    ASSERT_TRUE(ComposeScreenIfChanged(shown, generation));
    EXPECT_FALSE(ComposeScreenIfChanged(shown, generation)) << "nothing changed";

    dlg.SetDlgItemText(kLabel, u"changed");
    EXPECT_FALSE(ComposeScreenIfChanged(shown, generation)) << "a change waiting for its paint";
    EXPECT_FALSE(dlg.GetDlgItem(kLabel)->UpdateRect().IsEmpty()) << "showing the screen painted the label";

    struct Case {
      const char* name;
      std::function<void()> change;
    } cases[] = {
        {"a paint", [] { UpdateAllWindows(); }},
        {"a control hidden",
         [&] {
           dlg.GetDlgItem(kCheck)->Show(false);
           UpdateAllWindows();
         }},
        {"the wait cursor shown", [] { BeginWaitCursor(); }},
        {"the wait cursor gone", [] { EndWaitCursor(); }},
        {"the caption",
         [&] {
           dlg.SetText(u"新标题");
           UpdateAllWindows();
         }},
        {"the screen turned",
         [] {
           RotateScreen();
           UpdateAllWindows();
         }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      c.change();
      ASSERT_TRUE(ComposeScreenIfChanged(shown, generation));
      Bitmap expected;
      ComposeScreen(expected);
      EXPECT_EQ(DifferingPixels(shown, expected), 0);
      EXPECT_FALSE(ComposeScreenIfChanged(shown, generation)) << "composed again with nothing changed";
    }
  };
  // Ended also when a check gives up half-way.
  ScriptedDialog d([&](ScriptedDialog& dlg) {
    check(dlg);
    dlg.EndDialog(IDOK);
  });
  d.DoModal();
}

// Another program asks for a modal dialog, or the owner it holds disabled,
// to be minimised: both stay, the dialog in front and answering; the
// program's main dialog alone (modal, but over nothing) goes. A window
// that is hidden takes no keys, so an Enter can never confirm a box the user
// cannot see.
TEST_F(DialogTest, AModalDialogIsNeverHiddenByAnotherProgramAndHiddenWindowsTakeNoKeys) {
  // The request as the device session hands it to the window's thread.
  constexpr std::uint32_t kActivate = 0xC0DE;
  SetActivationMessage(kActivate);
  MessageQueue::AcceptFromOtherPrograms(kActivate);
  bool innerShown = false, ownerShown = false, innerInFront = false, mainShown = true;
  int innerResult = 0;
  ScriptedDialog outer([&](ScriptedDialog& o) {
    ScriptedDialog inner(
        [&](ScriptedDialog& i) {
          EXPECT_TRUE(WindowRegistry::Instance().DeliverRemote({i.Handle(), kActivate, 1, 0}));
          EXPECT_TRUE(WindowRegistry::Instance().DeliverRemote({o.Handle(), kActivate, 1, 0}));
          MessageQueue::Current()->PostTask([&] {
            innerShown = i.IsVisible();
            ownerShown = o.IsVisible();
            innerInFront = GetForegroundWindow() == i.Handle();
            i.SetDlgItemText(kNumber, u"1");
            PressKey(VK_RETURN);
          });
        },
        &o);
    innerResult = inner.DoModal();
    EXPECT_TRUE(WindowRegistry::Instance().DeliverRemote({o.Handle(), kActivate, 1, 0}));
    MessageQueue::Current()->PostTask([&] {
      mainShown = o.IsVisible();
      o.EndDialog(IDCANCEL);
    });
  });
  outer.DoModal();
  EXPECT_FALSE(mainShown);
  EXPECT_TRUE(innerShown);
  EXPECT_TRUE(ownerShown);
  EXPECT_TRUE(innerInFront);
  EXPECT_EQ(innerResult, IDOK);  // its keys still reach it

  // Hidden (here by its own program) while its field has the focus: neither
  // typing nor Enter nor the OK key reaches it.
  bool typed = true, entered = true, okPressed = true;
  WString text;
  ScriptedDialog hidden([&](ScriptedDialog& d) {
    d.SetDlgItemText(kNumber, u"1");
    ASSERT_EQ(FromHandle(GetFocus()), d.GetDlgItem(kNumber));
    MinimizeWindow(d.Handle());
    typed = TypeText(u"5");
    entered = PressKey(VK_RETURN);
    okPressed = PressOkKey();
    MessageQueue::Current()->PostTask([&] {
      text = d.GetDlgItemText(kNumber);
      d.EndDialog(4711);
    });
  });
  EXPECT_EQ(hidden.DoModal(), 4711);
  EXPECT_FALSE(typed);
  EXPECT_FALSE(entered);
  EXPECT_FALSE(okPressed);
  EXPECT_EQ(text, u"1");
  SetActivationMessage(0);
}

// Brought forward again and again while it is in front (each link message of
// another program asks for that): nothing is queued, and the screen is not
// told of a change, so nothing is redrawn or presented for it. Brought
// forward from behind another window, it is.
TEST_F(DialogTest, BringingForwardAWindowInFrontChangesNothing) {
  int notified = 0;
  size_t posted = 1;
  bool paint = true;
  ScriptedDialog d([&](ScriptedDialog& dlg) {
    UpdateAllWindows();
    SetScreenChangedListener([&] { ++notified; });
    for (int i = 0; i < 3; ++i) SetForegroundWindow(dlg.Handle());
    posted = MessageQueue::Current()->PendingPostedCount();
    paint = MessageQueue::Current()->HasPendingPaint();
    EXPECT_EQ(notified, 0);
    Window other;
    ASSERT_TRUE(other.Create(u"Other", u"", WS_VISIBLE, {0, 0, 10, 10}, nullptr, 0));
    notified = 0;
    SetForegroundWindow(dlg.Handle());
    EXPECT_GE(notified, 1);
    SetScreenChangedListener(nullptr);
    other.Destroy();
    dlg.EndDialog(1);
  });
  d.DoModal();
  EXPECT_EQ(posted, 0u);
  EXPECT_FALSE(paint);
}

}  // namespace
}  // namespace platform::ui
