/*
 * Registers the quote client's sign-in dialog 102 together with its menu and drop-down menu bar,
 * and its upright and sideways about boxes, once, through RegisterVelquorResources. Unlike the
 * trading client's templates, the about box's two forms use the separate ids 167 and 168 rather
 * than an offset, and the sign-in template sets a font of its own.
 */
#include "resources/VelquorResources.h"

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"

namespace resources {

namespace {

using namespace platform::ui;

// The sign-in dialog places its controls itself whenever its size changes;
// these rectangles only hold until the first layout.
const ControlTemplate kLoginControls[] = {
    {1071, ControlKind::Static, SS_LEFT, u"用户名:", {36, 107, 84, 128}},
    {1072, ControlKind::Static, SS_LEFT, u"密  码:", {36, 134, 84, 155}},
    {1006, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL, u"", {88, 107, 163, 128}},
    {1005, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, u"", {88, 134, 163, 155}},
    {1000, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"登陆", {168, 107, 216, 128}},
    {1001, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"交易", {168, 134, 216, 155}},
    {1009, ControlKind::Button, WS_TABSTOP | BS_AUTOCHECKBOX, u"保存用户名密码", {36, 166, 163, 187}},
    {1073, ControlKind::Button, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, u"站点一", {36, 198, 96, 219}},
    {1074, ControlKind::Button, BS_AUTORADIOBUTTON, u"站点二", {100, 198, 160, 219}},
    {1075, ControlKind::Button, BS_AUTORADIOBUTTON, u"站点三", {165, 198, 225, 219}},
    {1012, ControlKind::Static, SS_LEFT, u"", {24, 230, 216, 251}},
    {1004, ControlKind::Edit, ES_AUTOHSCROLL, u"", {0, 0, 10, 10}, 0, true},
    {1008, ControlKind::ComboBox, CBS_DROPDOWNLIST, u"", {84, 198, 163, 219}, 0, true},
};
// The only template in these files with a font spec: the named face at height 12 and normal weight
// 400.
const DialogTemplate kLogin{102, u"Tarvo无线", {0, 0, 240, 268}, kLoginControls, true, {u"MS Shell Dlg", 12, 400}};

const MenuItemTemplate kLoginMenu[] = {
    {u"在线升级", 32853},
    {u"帮助主题", 57670},
    {u"关于", 1025},
    {u"退出", 1023},
};
// One drop-down button labelled 菜单; the 129 in it matches the id kLoginMenu is registered under
// below, and the bar itself is registered as 129 too.
const MenuBarButton kLoginBarButtons[] = {{MenuBarButtonKind::DropDown, u"菜单", 0, 129, 0}};
const MenuBarTemplate kLoginBar{129, kLoginBarButtons, 0, 0};

// The about box: one read-only edit box over the whole dialog.
const ControlTemplate kAboutUpright[] = {
    {1042, ControlKind::Edit, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, u"", {0, 0, 240, 268}},
};
const ControlTemplate kAboutSideways[] = {
    {1042, ControlKind::Edit, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, u"", {0, 0, 320, 188}},
};
// 167 and 168 are the ids CAboutDLG opens with and passes to SetSidewaysTemplate.
const DialogTemplate kAbout{167, u"关于", {0, 0, 240, 268}, kAboutUpright, true};
const DialogTemplate kAboutV{168, u"关于", {0, 0, 320, 188}, kAboutSideways, true};

}  // namespace

void RegisterVelquorResources() {
  static const bool once = [] {
    RegisterDialogTemplate(kLogin);
    RegisterMenuTemplate(129, kLoginMenu);
    RegisterMenuBarTemplate(kLoginBar);
    RegisterDialogTemplate(kAbout);
    RegisterDialogTemplate(kAboutV);
    return true;
  }();
  (void)once;
}

}  // namespace resources
