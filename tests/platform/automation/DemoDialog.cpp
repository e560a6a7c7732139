// A small program for the end-to-end tests: one dialog from a template, run
// under the device shell with the automation channel. It prints "ready" once
// the dialog is up and exits with the dialog's result.
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/automation/DeviceShell.h"
#include "platform/automation/EndSignals.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Edit.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"

using namespace platform::ui;

namespace {

constexpr int kEdit = 100, kCopy = 101, kEcho = 102, kCheck = 103, kList = 106, kEvent = 107;

const ControlTemplate kControls[] = {
    {kEdit, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL, u"", {10, 10, 150, 30}},
    {kCopy, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"复制", {160, 10, 230, 30}},
    {kEcho, ControlKind::Static, SS_LEFT, u"", {10, 40, 230, 60}},
    {kCheck, ControlKind::Button, WS_TABSTOP | BS_AUTOCHECKBOX, u"保存", {10, 70, 120, 90}},
    {kList, ControlKind::ListView, WS_TABSTOP | LVS_SINGLESEL, u"", {10, 100, 230, 200}, LVS_EX_FULLROWSELECT},
    {kEvent, ControlKind::Static, SS_LEFT, u"", {10, 210, 230, 230}},
};

const DialogTemplate kDemo{500, u"Demo窗口", {0, 0, 240, 268}, kControls, true};

// A dialog with no button of its own, opened by the menu's 关于 without an
// owner (as an about box is): lists that scroll, a drop-list whose template
// reaches over its open list, radio buttons and a check box on a dialog that
// colours its static controls. It fills them under the wait cursor, as
// dialogs that load files while they open do.
constexpr int kWideList = 201, kTallBox = 202, kDropList = 203, kRadioA = 204, kRadioB = 205, kTick = 206, kLabel = 207;
const ControlTemplate kSettingsControls[] = {
    {kWideList, ControlKind::ListView, WS_TABSTOP, u"", {10, 10, 230, 110}},
    {kTallBox, ControlKind::ListBox, LBS_NOTIFY | WS_VSCROLL | WS_BORDER, u"", {10, 120, 110, 180}},
    {kDropList, ControlKind::ComboBox, CBS_DROPDOWNLIST | WS_VSCROLL, u"", {120, 120, 230, 200}},
    {kRadioA, ControlKind::Button, BS_AUTORADIOBUTTON | WS_GROUP, u"甲", {120, 150, 170, 170}},
    {kRadioB, ControlKind::Button, BS_AUTORADIOBUTTON, u"乙", {175, 150, 230, 170}},
    {kTick, ControlKind::Button, BS_AUTOCHECKBOX | WS_GROUP, u"记住", {10, 190, 110, 210}},
    {kLabel, ControlKind::Static, SS_LEFT, u"标签", {120, 190, 230, 210}},
};
const DialogTemplate kSettings{510, u"Demo设置", {0, 0, 240, 268}, kSettingsControls, true};

class SettingsDialog : public Dialog {
 public:
  SettingsDialog() : Dialog(510) {}
  static constexpr platform::COLORREF kStaticBrush = 0xFFDFC6;

 protected:
  bool OnInitDialog() override {
    WaitCursor wait;
    auto* list = Item<ListView>(kWideList);
    for (int c = 0; c < 4; ++c) list->InsertColumn(c, u"列" + platform::WString(1, u'1' + c), LVCFMT_LEFT, 80);
    for (int i = 0; i < 10; ++i) {
      list->InsertItem(i, platform::WString(1, u'0' + i));
      list->SetItemText(i, 3, u"末");
    }
    auto* box = Item<ListBox>(kTallBox);
    for (int i = 0; i < 10; ++i) box->AddString(u"项" + platform::WString(1, u'0' + i));
    auto* combo = Item<ComboBox>(kDropList);
    for (int i = 0; i < 8; ++i) combo->AddString(u"色" + platform::WString(1, u'0' + i));
    combo->SetCurSel(0);
    CheckRadioButton(kRadioA, kRadioB, kRadioA);
    return true;
  }
  bool OnCtlColor(Window&, CtlColors& colors) override {
    if (colors.type != CtlColorType::Static) return false;
    colors.transparentText = true;
    colors.brush = kStaticBrush;
    return true;
  }
};

const MenuItemTemplate kMenuItems[] = {{u"关于", 600}, {u"退出", IDOK}};
const MenuBarButton kBarButtons[] = {{MenuBarButtonKind::DropDown, u"菜单", 0, 501, 0},
                                     {MenuBarButtonKind::Text, u"清除", 601, 0, 0}};
const MenuBarTemplate kBar{502, kBarButtons, 0, 0};

// A list view that counts its paints.
class CountingList : public ListView {
 public:
  int paints = 0;
  void OnPaint() override {
    ++paints;
    ListView::OnPaint();
  }
};

// Command 602 changes a cell of the list every kPushMs for kPushes changes,
// as a quote feed pushes to its list, with the list painted at most every
// kPacedMs; then the event line reads "paints <n> ms <elapsed>".
constexpr int kPushCommand = 602, kPushTimer = 1;
constexpr unsigned kPushMs = 4, kPacedMs = 50;
constexpr int kPushes = 100;

class DemoDialog : public Dialog {
 public:
  DemoDialog() : Dialog(500), ping_(RegisterWindowMessage(u"DemoPing")) {
    // The one message other programs may post it.
    if (ping_ != 0) MessageQueue::AcceptFromOtherPrograms(ping_);
    BindControl(kList, list_);
    OnControl(kCopy, BN_CLICKED, &DemoDialog::OnCopy);
    OnCommand(601, &DemoDialog::OnClear);
    OnCommand(600, &DemoDialog::OnSettings);
    OnCommand(kPushCommand, &DemoDialog::OnPushes);
    OnNotify(kList, NM_DBLCLK, &DemoDialog::OnListDblClk);
  }

 protected:
  bool OnInitDialog() override {
    MenuBar::CreateFor(*this, 502);
    auto* list = Item<ListView>(kList);
    list->InsertColumn(0, u"名称", LVCFMT_LEFT, 80);
    list->InsertColumn(1, u"买价", LVCFMT_RIGHT, 60);
    list->InsertColumn(2, u"卖价", LVCFMT_RIGHT, 60);
    const char16_t* rows[][3] = {{u"沪铜", u"100", u"101"}, {u"沪铝", u"200", u"201"}};
    for (int i = 0; i < 2; ++i) {
      list->InsertItem(i, rows[i][0]);
      list->SetItemText(i, 1, rows[i][1]);
      list->SetItemText(i, 2, rows[i][2]);
    }
    std::printf("ready %u\n", Handle());
    std::fflush(stdout);
    return true;
  }

 public:
  // Another program's post arrives here through the pre-translate walk.
  bool PreTranslateMessage(Message& m) override {
    if (ping_ != 0 && m.id == ping_) {
      std::string s = "ping " + std::to_string(m.wParam) + " " + std::to_string(m.lParam);
      SetDlgItemText(kEcho, platform::WString(s.begin(), s.end()));
      return true;
    }
    return Dialog::PreTranslateMessage(m);
  }

 private:
  std::uint32_t ping_;
  void OnCopy() { SetDlgItemText(kEcho, GetDlgItemText(kEdit)); }
  void OnClear() { SetDlgItemText(kEcho, u""); }
  void OnSettings() {
    SettingsDialog settings;
    int result = settings.DoModal();
    std::string s = "settings " + std::to_string(result);
    SetDlgItemText(kEcho, platform::WString(s.begin(), s.end()));
  }
  CountingList list_;
  int pushed_ = 0;
  std::chrono::steady_clock::time_point pushStart_;
  void OnPushes() {
    list_.SetPaintInterval(kPacedMs);
    list_.paints = 0;
    pushed_ = 0;
    pushStart_ = std::chrono::steady_clock::now();
    SetTimer(kPushTimer, kPushMs);
  }
  void OnTimer(std::uintptr_t id) override {
    if (id != kPushTimer) return;
    list_.SetItemText(0, 1, (++pushed_ % 2) ? u"102" : u"100");
    if (pushed_ < kPushes) return;
    KillTimer(kPushTimer);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pushStart_).count();
    std::string s = "paints " + std::to_string(list_.paints) + " ms " + std::to_string(ms);
    SetDlgItemText(kEvent, platform::WString(s.begin(), s.end()));
  }
  LResult OnListDblClk(const ItemActivate& a) {
    std::string s = "dbl " + std::to_string(a.item) + " " + std::to_string(a.subItem);
    SetDlgItemText(kEvent, platform::WString(s.begin(), s.end()));
    return 0;
  }
};

}  // namespace

// With the argument "hang-on-the-way-out" the program, once its user
// interface has ended and its device shell and end signals are stopped,
// says "stopped" and never ends by itself, as a program whose way out
// blocks (a lock another program holds, a peer that does not answer).
int main(int argc, char** argv) {
  // Ends with the test that started it, even when that test crashes.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const bool hangOnTheWayOut = argc > 1 && std::string(argv[1]) == "hang-on-the-way-out";
  RegisterDialogTemplate(kDemo);
  RegisterDialogTemplate(kSettings);
  RegisterMenuTemplate(501, kMenuItems);
  RegisterMenuBarTemplate(kBar);
  int code;
  {
    std::string error;
    // The program's end signals are its own, taken before anything else starts.
    platform::EndSignalsScope endSignals(&error);
    if (!endSignals.Ok()) {
      std::fprintf(stderr, "demo: %s\n", error.c_str());
      return 100;
    }
    platform::DeviceShellScope shell("demo", &error);
    if (!shell.Ok()) {
      std::fprintf(stderr, "demo: %s\n", error.c_str());
      return 100;
    }
    DemoDialog dialog;
    const int result = dialog.DoModal();
    // Said only by a dialog that ended (not by a program ended at once).
    std::printf("ended %d\n", result);
    std::fflush(stdout);
    code = platform::EndSignals::ExitCode(result);
  }
  if (hangOnTheWayOut) {
    std::printf("stopped\n");
    std::fflush(stdout);
    for (;;) ::pause();
  }
  return code;
}
