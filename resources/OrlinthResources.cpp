/*
 * Builds the trading client's upright and sideways templates for its sign-in, site and order
 * screens, the menus of the sign-in and order screens and a fixed-size about box, and registers
 * them all once through RegisterOrlinthResources. Controls are plain tables of id, kind, style,
 * text and rectangle; each sideways table lists the same ids as its upright one and is registered
 * at the upright id plus kOrlinthSidewaysOffset. DrawOrlinthIcon paints the icons itself, as a
 * coloured tile with one character, for the windows that show a picture.
 */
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
// Upright, the two buttons share one row at 178..202 and are centred, 36 pixels from each edge
// with 16 between them (112 to 128); the read-only message edit takes the last 52 pixels.
const DialogTemplate kLogin{135, u"无线交易登录", {0, 0, 240, 268}, kLoginControls, true};
// Sideways the fields narrow to end at 204 so the two buttons fit in a column at 214..314 beside
// them, and the company picker moves up beside its label.
const DialogTemplate kLoginSideways{
    135 + kOrlinthSidewaysOffset, u"无线交易登录", {0, 0, 320, 188}, kLoginControlsSideways, true};

// Items of the sign-in menu's 设置 popup, each a label and a command id.
const MenuItemTemplate kSettingsItems[] = {
    {u"设置站点", 32817},
    {u"退出", 32824},
};
// One popup item with id 0 whose last two fields give the item list and its count; that 2 has to
// change whenever kSettingsItems grows or shrinks.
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
// Sideways the list keeps the left column under the fields (86..184) and the four buttons stack at
// the right, 26 high with 6-pixel gaps: 6..32, 38..64, 70..96, 102..128.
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
// Upright the four buttons share the bottom row, three 52 wide and the last 56, with 4-pixel gaps
// from 8 to 232.
const DialogTemplate kSites{155, u"站点设置", {0, 0, 240, 268}, kSiteControls, true};
const DialogTemplate kSitesSideways{
    155 + kOrlinthSidewaysOffset, u"站点设置", {0, 0, 320, 188}, kSiteControlsSideways, true};

// The order screen (template 102). Upright: the keypad's two rows on top,
// the product list at the left beside the quotes and limits, then contract,
// side and offset, the two steppers with the order button, and the status
// line at the bottom.
const ControlTemplate kTradeControls[] = {
    {1050, ControlKind::Button, BS_PUSHBUTTON, u"1", {2, 2, 24, 22}},
    {1051, ControlKind::Button, BS_PUSHBUTTON, u"2", {25, 2, 47, 22}},
    {1052, ControlKind::Button, BS_PUSHBUTTON, u"3", {48, 2, 70, 22}},
    {1053, ControlKind::Button, BS_PUSHBUTTON, u"4", {71, 2, 93, 22}},
    {1054, ControlKind::Button, BS_PUSHBUTTON, u"5", {94, 2, 116, 22}},
    {1055, ControlKind::Button, BS_PUSHBUTTON, u"6", {117, 2, 139, 22}},
    {1056, ControlKind::Button, BS_PUSHBUTTON, u"7", {140, 2, 162, 22}},
    {1057, ControlKind::Button, BS_PUSHBUTTON, u"8", {163, 2, 185, 22}},
    {1058, ControlKind::Button, BS_PUSHBUTTON, u"9", {186, 2, 208, 22}},
    {1059, ControlKind::Button, BS_PUSHBUTTON, u"0", {209, 2, 231, 22}},
    {1070, ControlKind::Button, BS_PUSHBUTTON, u".", {2, 24, 24, 44}},
    {1019, ControlKind::Button, BS_PUSHBUTTON, u"←", {25, 24, 47, 44}},
    {1061, ControlKind::Button, BS_PUSHBUTTON, u"确定", {48, 24, 92, 44}},
    {1066, ControlKind::Button, BS_PUSHBUTTON, u"沪", {98, 24, 130, 44}},
    {1067, ControlKind::Button, BS_PUSHBUTTON, u"郑", {132, 24, 164, 44}},
    {1068, ControlKind::Button, BS_PUSHBUTTON, u"连", {166, 24, 198, 44}},
    {1071, ControlKind::Button, BS_PUSHBUTTON, u"金", {200, 24, 232, 44}},
    {1015, ControlKind::ListBox, WS_TABSTOP | LBS_NOTIFY | LBS_SORT, u"", {2, 48, 70, 154}},
    {1221, ControlKind::Static, SS_LEFT, u"卖价:", {74, 50, 104, 66}},
    {1006, ControlKind::Edit, ES_READONLY, u"", {104, 48, 154, 66}},
    {1222, ControlKind::Static, SS_LEFT, u"卖量:", {156, 50, 186, 66}},
    {1005, ControlKind::Edit, ES_READONLY, u"", {186, 48, 236, 66}},
    {1223, ControlKind::Static, SS_LEFT, u"买价:", {74, 70, 104, 86}},
    {1004, ControlKind::Edit, ES_READONLY, u"", {104, 68, 154, 86}},
    {1224, ControlKind::Static, SS_LEFT, u"买量:", {156, 70, 186, 86}},
    {1007, ControlKind::Edit, ES_READONLY, u"", {186, 68, 236, 86}},
    {1225, ControlKind::Static, SS_LEFT, u"涨停:", {74, 90, 104, 106}},
    {1000, ControlKind::Edit, ES_READONLY, u"", {104, 88, 154, 106}},
    {1226, ControlKind::Static, SS_LEFT, u"跌停:", {156, 90, 186, 106}},
    {1001, ControlKind::Edit, ES_READONLY, u"", {186, 88, 236, 106}},
    {1227, ControlKind::Static, SS_LEFT, u"合约:", {74, 114, 104, 130}},
    {1031, ControlKind::ComboBox, WS_TABSTOP | CBS_DROPDOWN | CBS_SORT, u"", {104, 110, 236, 132}},
    {1228, ControlKind::Static, SS_LEFT, u"买卖:", {74, 138, 104, 154}},
    {1078, ControlKind::ComboBox, WS_TABSTOP | CBS_DROPDOWNLIST, u"", {104, 134, 164, 156}},
    {1229, ControlKind::Static, SS_LEFT, u"开平:", {2, 162, 32, 178}},
    {1077, ControlKind::ComboBox, WS_TABSTOP | CBS_DROPDOWNLIST, u"", {34, 158, 104, 180}},
    {1080, ControlKind::Edit, ES_READONLY | ES_NUMBER, u"", {176, 158, 236, 180}},
    {1230, ControlKind::Static, SS_LEFT, u"数量:", {2, 188, 32, 204}},
    {1060, ControlKind::Button, BS_PUSHBUTTON, u"－", {34, 184, 56, 206}},
    {1003, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL, u"", {58, 184, 118, 206}},
    {1062, ControlKind::Button, BS_PUSHBUTTON, u"+", {120, 184, 142, 206}},
    {1231, ControlKind::Static, SS_LEFT, u"价格:", {2, 214, 32, 230}},
    {1063, ControlKind::Button, BS_PUSHBUTTON, u"－", {34, 210, 56, 232}},
    {1002, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL, u"", {58, 210, 118, 232}},
    {1064, ControlKind::Button, BS_PUSHBUTTON, u"+", {120, 210, 142, 232}},
    {1020, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"下单", {150, 186, 236, 232}},
    {1014, ControlKind::Edit, ES_READONLY | ES_CENTER | ES_AUTOHSCROLL, u"", {2, 238, 236, 262}},
};
// Sideways (320 x 188): the keypad in one row, the exchange buttons over the
// product list, quotes and limits in three columns, the order fields in two.
const ControlTemplate kTradeControlsSideways[] = {
    {1050, ControlKind::Button, BS_PUSHBUTTON, u"1", {2, 2, 22, 20}},
    {1051, ControlKind::Button, BS_PUSHBUTTON, u"2", {23, 2, 43, 20}},
    {1052, ControlKind::Button, BS_PUSHBUTTON, u"3", {44, 2, 64, 20}},
    {1053, ControlKind::Button, BS_PUSHBUTTON, u"4", {65, 2, 85, 20}},
    {1054, ControlKind::Button, BS_PUSHBUTTON, u"5", {86, 2, 106, 20}},
    {1055, ControlKind::Button, BS_PUSHBUTTON, u"6", {107, 2, 127, 20}},
    {1056, ControlKind::Button, BS_PUSHBUTTON, u"7", {128, 2, 148, 20}},
    {1057, ControlKind::Button, BS_PUSHBUTTON, u"8", {149, 2, 169, 20}},
    {1058, ControlKind::Button, BS_PUSHBUTTON, u"9", {170, 2, 190, 20}},
    {1059, ControlKind::Button, BS_PUSHBUTTON, u"0", {191, 2, 211, 20}},
    {1070, ControlKind::Button, BS_PUSHBUTTON, u".", {212, 2, 232, 20}},
    {1019, ControlKind::Button, BS_PUSHBUTTON, u"←", {233, 2, 253, 20}},
    {1061, ControlKind::Button, BS_PUSHBUTTON, u"确定", {256, 2, 316, 20}},
    {1066, ControlKind::Button, BS_PUSHBUTTON, u"沪", {2, 24, 19, 42}},
    {1067, ControlKind::Button, BS_PUSHBUTTON, u"郑", {20, 24, 37, 42}},
    {1068, ControlKind::Button, BS_PUSHBUTTON, u"连", {38, 24, 55, 42}},
    {1071, ControlKind::Button, BS_PUSHBUTTON, u"金", {56, 24, 74, 42}},
    {1015, ControlKind::ListBox, WS_TABSTOP | LBS_NOTIFY | LBS_SORT, u"", {2, 44, 74, 132}},
    {1221, ControlKind::Static, SS_LEFT, u"卖价:", {78, 26, 106, 42}},
    {1006, ControlKind::Edit, ES_READONLY, u"", {108, 24, 156, 42}},
    {1222, ControlKind::Static, SS_LEFT, u"卖量:", {160, 26, 188, 42}},
    {1005, ControlKind::Edit, ES_READONLY, u"", {190, 24, 238, 42}},
    {1225, ControlKind::Static, SS_LEFT, u"涨停:", {242, 26, 270, 42}},
    {1000, ControlKind::Edit, ES_READONLY, u"", {272, 24, 318, 42}},
    {1223, ControlKind::Static, SS_LEFT, u"买价:", {78, 46, 106, 62}},
    {1004, ControlKind::Edit, ES_READONLY, u"", {108, 44, 156, 62}},
    {1224, ControlKind::Static, SS_LEFT, u"买量:", {160, 46, 188, 62}},
    {1007, ControlKind::Edit, ES_READONLY, u"", {190, 44, 238, 62}},
    {1226, ControlKind::Static, SS_LEFT, u"跌停:", {242, 46, 270, 62}},
    {1001, ControlKind::Edit, ES_READONLY, u"", {272, 44, 318, 62}},
    {1227, ControlKind::Static, SS_LEFT, u"合约:", {78, 70, 106, 86}},
    {1031, ControlKind::ComboBox, WS_TABSTOP | CBS_DROPDOWN | CBS_SORT, u"", {108, 66, 200, 88}},
    {1228, ControlKind::Static, SS_LEFT, u"买卖:", {204, 70, 232, 86}},
    {1078, ControlKind::ComboBox, WS_TABSTOP | CBS_DROPDOWNLIST, u"", {234, 66, 318, 88}},
    {1229, ControlKind::Static, SS_LEFT, u"开平:", {78, 96, 106, 112}},
    {1077, ControlKind::ComboBox, WS_TABSTOP | CBS_DROPDOWNLIST, u"", {108, 92, 200, 114}},
    {1080, ControlKind::Edit, ES_READONLY | ES_NUMBER, u"", {234, 92, 318, 114}},
    {1230, ControlKind::Static, SS_LEFT, u"数量:", {78, 122, 106, 138}},
    {1060, ControlKind::Button, BS_PUSHBUTTON, u"－", {108, 118, 126, 140}},
    {1003, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL, u"", {128, 118, 180, 140}},
    {1062, ControlKind::Button, BS_PUSHBUTTON, u"+", {182, 118, 200, 140}},
    {1231, ControlKind::Static, SS_LEFT, u"价格:", {204, 122, 232, 138}},
    {1063, ControlKind::Button, BS_PUSHBUTTON, u"－", {234, 118, 250, 140}},
    {1002, ControlKind::Edit, WS_TABSTOP | ES_AUTOHSCROLL, u"", {252, 118, 300, 140}},
    {1064, ControlKind::Button, BS_PUSHBUTTON, u"+", {302, 118, 318, 140}},
    {1020, ControlKind::Button, WS_TABSTOP | BS_PUSHBUTTON, u"下单", {2, 136, 74, 160}},
    {1014, ControlKind::Edit, ES_READONLY | ES_CENTER | ES_AUTOHSCROLL, u"", {78, 146, 318, 168}},
};
// Upright the ten digit keys are 22 wide on a 23-pixel pitch (2..24, 25..47, up to 209..231), and
// the second row holds the point, backspace, 确定 and the four exchange buttons. Only the product
// list, the three combo boxes, the quantity and price edits and 下单 carry WS_TABSTOP; the keys,
// steppers and read-only quote edits do not.
const DialogTemplate kTrade{102, u"无线交易", {0, 0, 240, 268}, kTradeControls, true};
// Sideways the keypad is one row of 20-wide keys on a 21-pixel pitch ending with 确定 at 256..316,
// and the quotes form three columns; that table lists 涨停 before 买价 so each group of entries
// follows one screen row, an order that differs from the upright table although the ids are the
// same.
const DialogTemplate kTradeSideways{
    102 + kOrlinthSidewaysOffset, u"无线交易", {0, 0, 320, 188}, kTradeControlsSideways, true};

// Menu 136 of the order screen: six top-level items, each a label and a command id, with no popup,
// unlike the sign-in menu.
const MenuItemTemplate kTradeMenu[] = {
    {u"资金", 32787}, {u"持仓", 32782}, {u"成交", 32784}, {u"委托", 32786}, {u"退出", 32811}, {u"关于", 32780},
};

// The about box: the program's icon is painted at kAboutIconRect; the texts
// are centred below it.
const ControlTemplate kAboutControls[] = {
    {1241, ControlKind::Static, SS_CENTER, kOrlinthProductName, {10, 52, 190, 70}},
    {1242, ControlKind::Static, SS_CENTER, kOrlinthContactLines, {10, 74, 190, 106}},
    {1243, ControlKind::Static, SS_CENTER, kOrlinthWebAddress, {10, 110, 190, 126}},
    {1, ControlKind::Button, WS_TABSTOP | BS_DEFPUSHBUTTON, u"确定", {70, 132, 130, 156}},
};
// About box 137 is 200 x 164, has no sideways variant and leaves the template's fifth field at its
// default, unlike every other template here. The 32-wide kAboutIconRect at 84..116 is centred on
// the 100-pixel midline like the SS_CENTER texts spanning 10..190, which start at 52, below the
// icon's bottom at 42.
const DialogTemplate kAbout{137, u"关于...", {0, 0, 200, 164}, kAboutControls};

}  // namespace

// Registers the templates and menus on the first call only; the lambda's result initializes a
// function-local static, which C++ does once, so later calls only read it. The menus take the ids
// 156 and 136 passed here, as their arrays carry no id of their own.
void RegisterOrlinthResources() {
  static const bool once = [] {
    RegisterDialogTemplate(kLogin);
    RegisterDialogTemplate(kLoginSideways);
    RegisterMenuTemplate(156, kLoginMenu);
    RegisterDialogTemplate(kSites);
    RegisterDialogTemplate(kSitesSideways);
    RegisterDialogTemplate(kTrade);
    RegisterDialogTemplate(kTradeSideways);
    RegisterMenuTemplate(136, kTradeMenu);
    RegisterDialogTemplate(kAbout);
    return true;
  }();
  (void)once;
}

void DrawOrlinthIcon(platform::DeviceContext& dc, int iconId, const platform::Rect& rect) {
  // A coloured tile with the character 交 (trade): red for the program,
  // dark blue for the sign-in picture. COLORREF is 0x00BBGGRR.
  const platform::COLORREF tile = iconId == 138 ? 0x803000 : 0x0000C0;
  // The tile fills the whole rect first, so the glyph drawn with a transparent background sits on
  // the tile colour.
  dc.FillSolidRect(rect, tile);
  // A bold (700) face whose height is three quarters of the rect's: for the 32-pixel
  // kAboutIconRect that is -(32 * 3 / 4) = -24, the negative value sizing the character itself as
  // in the Windows font convention.
  const platform::Font font = platform::Font::Create(platform::FontSpec{u"SimSun", -(rect.Height() * 3 / 4), 700});
  // Font, text colour and background mode are swapped in here and put back in reverse order at the
  // end, leaving the caller's context as it came; the old font is reselected before font is
  // destroyed at the closing brace.
  platform::Font old = dc.SelectFont(font);
  const platform::COLORREF oldColor = dc.SetTextColor(0xFFFFFF);
  const platform::BkMode oldMode = dc.SetBkMode(platform::BkMode::Transparent);
  dc.DrawText(u"交", rect, platform::DtCenter | platform::DtVCenter | platform::DtSingleLine);
  dc.SetBkMode(oldMode);
  dc.SetTextColor(oldColor);
  dc.SelectFont(old);
}

}  // namespace resources
