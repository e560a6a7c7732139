#include "resources/OrlinthResources.h"

#include "platform/gfx/Font.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Menu.h"

namespace resources {

namespace {

using namespace platform::ui;

// Labels and pictures have ids of their own (1201 on) so that the sideways
// template can move each of them.
// Upright: the 240 x 268 work area above the menu bar.
const ControlTemplate kLoginControls[] = {
    {1201, ControlKind::Static, SS_LEFT, kOrlinthProductName, {48, 14, 232, 34}},
    {1202, ControlKind::Static, SS_LEFT, u"请选择期货公司：", {8, 48, 232, 64}},
    {1102, ControlKind::ComboBox, WS_TABSTOP | CBS_DROPDOWNLIST, u"", {8, 66, 232, 88}},
    {1203, ControlKind::Static, SS_LEFT, u"用户名：", {8, 96, 72, 116}},
    {1000, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL, u"", {76, 94, 232, 116}},
    {1204, ControlKind::Static, SS_LEFT, u"密    码：", {8, 124, 72, 144}},
    {1003, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, u"", {76, 122, 232, 144}},
    {1069, ControlKind::Button, WS_TABSTOP | BS_AUTOCHECKBOX, u"保存密码", {76, 150, 200, 170}},
    {1019, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"登陆", {36, 178, 112, 202}},
    {2, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"退出", {128, 178, 204, 202}},
    {1002, ControlKind::Edit, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, u"", {8, 210, 232, 262}},
};
// Sideways: 320 x 188; the buttons move beside the fields.
const ControlTemplate kLoginControlsSideways[] = {
    {1201, ControlKind::Static, SS_LEFT, kOrlinthProductName, {44, 10, 314, 30}},
    {1202, ControlKind::Static, SS_LEFT, u"请选择期货公司：", {6, 42, 112, 60}},
    {1102, ControlKind::ComboBox, WS_TABSTOP | CBS_DROPDOWNLIST, u"", {114, 40, 314, 62}},
    {1203, ControlKind::Static, SS_LEFT, u"用户名：", {6, 70, 70, 88}},
    {1000, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL, u"", {72, 68, 204, 90}},
    {1204, ControlKind::Static, SS_LEFT, u"密    码：", {6, 96, 70, 114}},
    {1003, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, u"", {72, 94, 204, 116}},
    {1069, ControlKind::Button, WS_TABSTOP | BS_AUTOCHECKBOX, u"保存密码", {72, 120, 204, 138}},
    {1019, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"登陆", {214, 68, 314, 92}},
    {2, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"退出", {214, 98, 314, 122}},
    {1002, ControlKind::Edit, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, u"", {6, 142, 314, 186}},
};
const DialogTemplate kLogin{135, u"无线交易登录", {0, 0, 240, 268}, kLoginControls, true};
const DialogTemplate kLoginSideways{
    135 + kOrlinthSidewaysOffset, u"无线交易登录", {0, 0, 320, 188}, kLoginControlsSideways, true};

const MenuItemTemplate kSettingsItems[] = {
    {u"设置站点", 32817},
    {u"退出", 32824},
};
const MenuItemTemplate kLoginMenu[] = {
    {u"设置", 0, MF_POPUP, kSettingsItems, 2},
};

// The site dialog covers the work area too (it has no menu bar of its own).
const ControlTemplate kSiteControls[] = {
    {1211, ControlKind::Static, SS_LEFT, u"站点名称：", {8, 10, 80, 28}},
    {1000, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL, u"", {82, 8, 232, 30}},
    {1212, ControlKind::Static, SS_LEFT, u"IP地址：", {8, 38, 80, 56}},
    {1003, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL, u"", {82, 36, 232, 58}},
    {1213, ControlKind::Static, SS_LEFT, u"端口：", {8, 66, 80, 84}},
    {1002, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER, u"", {82, 64, 160, 86}},
    {1015, ControlKind::ListBox, WS_TABSTOP | LBS_NOTIFY, u"", {8, 94, 232, 226}},
    {1019, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"修改", {8, 234, 60, 260}},
    {1020, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"添加", {64, 234, 116, 260}},
    {1073, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"删除", {120, 234, 172, 260}},
    {1074, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"关闭", {176, 234, 232, 260}},
};
const ControlTemplate kSiteControlsSideways[] = {
    {1211, ControlKind::Static, SS_LEFT, u"站点名称：", {6, 8, 74, 26}},
    {1000, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL, u"", {76, 6, 228, 28}},
    {1212, ControlKind::Static, SS_LEFT, u"IP地址：", {6, 34, 74, 52}},
    {1003, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL, u"", {76, 32, 228, 54}},
    {1213, ControlKind::Static, SS_LEFT, u"端口：", {6, 60, 74, 78}},
    {1002, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL | ES_NUMBER, u"", {76, 58, 150, 80}},
    {1015, ControlKind::ListBox, WS_TABSTOP | LBS_NOTIFY, u"", {6, 86, 228, 184}},
    {1019, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"修改", {236, 6, 314, 32}},
    {1020, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"添加", {236, 38, 314, 64}},
    {1073, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"删除", {236, 70, 314, 96}},
    {1074, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"关闭", {236, 102, 314, 128}},
};
const DialogTemplate kSites{155, u"站点设置", {0, 0, 240, 268}, kSiteControls, true};
const DialogTemplate kSitesSideways{
    155 + kOrlinthSidewaysOffset, u"站点设置", {0, 0, 320, 188}, kSiteControlsSideways, true};

}  // namespace

void RegisterOrlinthResources() {
  static const bool once = [] {
    RegisterDialogTemplate(kLogin);
    RegisterDialogTemplate(kLoginSideways);
    RegisterMenuTemplate(156, kLoginMenu);
    RegisterDialogTemplate(kSites);
    RegisterDialogTemplate(kSitesSideways);
    return true;
  }();
  (void)once;
}

void DrawOrlinthIcon(platform::DeviceContext& dc, int iconId, const platform::Rect& rect) {
  // A coloured tile with the character 交 (trade): red for the program,
  // dark blue for the sign-in picture. COLORREF is 0x00BBGGRR.
  const platform::COLORREF tile = iconId == 128 ? 0x0000C0 : 0x803000;
  dc.FillSolidRect(rect, tile);
  const platform::Font font = platform::Font::Create(platform::FontSpec{u"SimSun", -(rect.Height() * 3 / 4), 700});
  platform::Font old = dc.SelectFont(font);
  const platform::COLORREF oldColor = dc.SetTextColor(0xFFFFFF);
  const platform::BkMode oldMode = dc.SetBkMode(platform::BkMode::Transparent);
  dc.DrawText(u"交", rect, platform::DtCenter | platform::DtVCenter | platform::DtSingleLine);
  dc.SetBkMode(oldMode);
  dc.SetTextColor(oldColor);
  dc.SelectFont(old);
}

}  // namespace resources
