#include "helperlib/PashletResources.h"

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"

namespace pashlet {

namespace {

using namespace platform::ui;

// The dialog covers the screen; the status line runs across its top, wide
// and tall enough for the longest status name on an upright screen.
const ControlTemplate kConnectControls[] = {
    {IDC_CONNECT_STATUS, ControlKind::Static, SS_LEFT, u"", {4, 8, 236, 48}},
};
// 103 x 94 dialog units of the 10-point system font; the caption is set at
// run time.
const DialogTemplate kConnect{IDD_CONNECT, u"", {0, 0, 155, 141}, kConnectControls, true, {u"System", 13, 400}};

const MenuItemTemplate kConnectMenu[] = {{u"取消", IDM_CONNECT_CANCEL}};
const MenuBarButton kConnectBarButtons[] = {{MenuBarButtonKind::Text, u"取消", IDM_CONNECT_CANCEL, 0, 0}};
const MenuBarTemplate kConnectBar{IDR_CONNECT_MENUBAR, kConnectBarButtons, 0, 0};

struct StringEntry {
  int id;
  const char16_t* text;
};
const StringEntry kStrings[] = {
    {IDS_APP_TITLE, u"Tarvo无线行情"},
    {IDS_DIAL_FAILED, u"拨号连接失败,请确认无线服务是否可用"},
    {IDS_CANCEL, u"取消"},
};

}  // namespace

void RegisterPashletResources() {
  static const bool once = [] {
    RegisterDialogTemplate(kConnect);
    RegisterMenuTemplate(IDR_CONNECT_MENUBAR, kConnectMenu);
    RegisterMenuBarTemplate(kConnectBar);
    return true;
  }();
  (void)once;
}

platform::WString LoadPashletString(int id) {
  for (const StringEntry& s : kStrings)
    if (s.id == id) return s.text;
  return {};
}

}  // namespace pashlet
