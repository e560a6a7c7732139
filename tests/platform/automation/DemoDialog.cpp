// A small program for the end-to-end tests: one dialog from a template, run
// under the device shell with the automation channel. It prints "ready" once
// the dialog is up and exits with the dialog's result.
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/automation/DeviceShell.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Edit.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/MessageQueue.h"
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

const MenuItemTemplate kMenuItems[] = {{u"关于", 600}, {u"退出", IDOK}};
const MenuBarButton kBarButtons[] = {{MenuBarButtonKind::DropDown, u"菜单", 0, 501, 0},
                                     {MenuBarButtonKind::Text, u"清除", 601, 0, 0}};
const MenuBarTemplate kBar{502, kBarButtons, 0, 0};

class DemoDialog : public Dialog {
 public:
  DemoDialog() : Dialog(500), ping_(RegisterWindowMessage(u"DemoPing")) {
    // The one message other programs may post it.
    if (ping_ != 0) MessageQueue::AcceptFromOtherPrograms(ping_);
    OnControl(kCopy, BN_CLICKED, &DemoDialog::OnCopy);
    OnCommand(601, &DemoDialog::OnClear);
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
  LResult OnListDblClk(const ItemActivate& a) {
    std::string s = "dbl " + std::to_string(a.item) + " " + std::to_string(a.subItem);
    SetDlgItemText(kEvent, platform::WString(s.begin(), s.end()));
    return 0;
  }
};

}  // namespace

int main() {
  // Ends with the test that started it, even when that test crashes.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  RegisterDialogTemplate(kDemo);
  RegisterMenuTemplate(501, kMenuItems);
  RegisterMenuBarTemplate(kBar);
  std::string error;
  platform::DeviceShellScope shell("demo", &error);
  if (!shell.Ok()) {
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    return 100;
  }
  DemoDialog dialog;
  return dialog.DoModal();
}
