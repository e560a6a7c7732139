/*
 * Declares the K-line, custom-period (upright and sideways), moving-average and time-share dialog
 * templates and the K-line and time-share menus and menu bars, and draws the two toolbar image
 * strips. RegisterChartDialogResources hands all of them to the user-interface layer inside
 * std::call_once, so the strips are drawn and everything registered once per process however often
 * it is called. Each bar's image buttons pick tiles of its strip by index, and each popup menu
 * item carries its submenu array with a count equal to that array's length.
 */
#include "resources/ChartDialogResources.h"

#include <mutex>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"

namespace resources {

namespace {

using namespace platform::ui;

// No controls: the chart covers the client area.
const DialogTemplate kKLineDialog{kKLineDialogTemplate, u"k线", {0, 0, 240, 268}, {}, true};

// The custom-period dialog; its size handler places the controls.
const ControlTemplate kKLineSetControls[] = {
    {1023, ControlKind::ListBox, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, u"", {10, 21, 100, 214}},
    {1076, ControlKind::Static, 0, u"名称:", {110, 21, 160, 36}},
    {1049, ControlKind::Edit, WS_BORDER | WS_TABSTOP, u"", {160, 21, 230, 36}},
    {1077, ControlKind::Static, 0, u"基准线：", {110, 62, 160, 80}},
    {1048, ControlKind::ComboBox, CBS_DROPDOWN | WS_TABSTOP, u"", {160, 62, 230, 214}},
    {1078, ControlKind::Static, 0, u"倍数:\n(<=20)", {110, 98, 160, 134}},
    {1050, ControlKind::Edit, ES_NUMBER | WS_BORDER | WS_TABSTOP, u"", {160, 107, 210, 125}},
    {1053, ControlKind::UpDown, UDS_WRAP | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, u"", {210, 107, 230, 125}},
    {1037, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"添加", {110, 160, 160, 187}},
    {1052, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"删除", {180, 160, 230, 187}},
    {1040, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"保存", {30, 223, 90, 250}},
    {1041, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"取消", {150, 223, 210, 250}},
};
// Both custom-period templates use the same control ids, so code that addresses controls by id
// works with either; only the rectangles and the dialog size (240 by 268 against 320 by 188)
// differ.
const DialogTemplate kKLineSetDialog{kKLineSetDialogTemplate, u"自定义k线", {0, 0, 240, 268}, kKLineSetControls, true};
// Sideways the multiplier's caption takes one line.
const ControlTemplate kKLineSetSidewaysControls[] = {
    {1023, ControlKind::ListBox, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, u"", {10, 8, 96, 180}},
    {1076, ControlKind::Static, 0, u"名称:", {107, 16, 160, 39}},
    {1049, ControlKind::Edit, WS_BORDER | WS_TABSTOP, u"", {160, 16, 245, 39}},
    {1077, ControlKind::Static, 0, u"基准线：", {107, 47, 160, 70}},
    {1048, ControlKind::ComboBox, CBS_DROPDOWN | WS_TABSTOP, u"", {160, 47, 245, 157}},
    {1078, ControlKind::Static, 0, u"倍数: (<=20)", {107, 78, 160, 102}},
    {1050, ControlKind::Edit, ES_NUMBER | WS_BORDER | WS_TABSTOP, u"", {160, 78, 224, 102}},
    {1053, ControlKind::UpDown, UDS_WRAP | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, u"", {224, 78, 245, 102}},
    {1037, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"添加", {117, 125, 160, 149}},
    {1052, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"删除", {181, 125, 224, 149}},
    {1040, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"保存", {256, 39, 309, 70}},
    {1041, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"取消", {256, 117, 309, 149}},
};
// Sideways, Save and Cancel move to a right-hand column (x 256 to 309) and the list ends at 180,
// so everything fits the 188-pixel height.
const DialogTemplate kKLineSetSideways{
    kKLineSetSidewaysTemplate, u"自定义k线", {0, 0, 320, 188}, kKLineSetSidewaysControls, true};

// The moving-average dialog; its size handler places the controls.
const ControlTemplate kAverageLineControls[] = {
    {1057,
     ControlKind::ListView,
     LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP,
     u"",
     {0, 0, 240, 178}},
    {1074, ControlKind::Static, 0, u"参数:", {0, 187, 30, 205}},
    {1059, ControlKind::Edit, WS_BORDER | WS_TABSTOP, u"", {30, 187, 60, 205}},
    {1058, ControlKind::UpDown, UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, u"", {60, 187, 70, 205}},
    {1075, ControlKind::Static, 0, u"颜色:", {80, 187, 110, 205}},
    {1060, ControlKind::ComboBox, CBS_DROPDOWNLIST | WS_TABSTOP, u"", {110, 187, 150, 259}},
    {1044, ControlKind::Button, BS_AUTOCHECKBOX | WS_TABSTOP, u"不显示", {160, 187, 230, 205}},
    {1037, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"添加", {10, 232, 60, 259}},
    {1052, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"删除", {90, 232, 140, 259}},
    {1061, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"修改", {170, 232, 220, 259}},
};
// The report list view takes the top 178 rows; parameter, colour and the hide check box share the
// row at 187, and the three buttons the row at 232.
const DialogTemplate kAverageLineDialog{
    kAverageLineDialogTemplate, u"设置均线", {0, 0, 240, 268}, kAverageLineControls, true};

// Eight items; the popup in kKLineMenuItems passes the count 8, which must change with this array.
const MenuItemTemplate kIndicators[] = {
    {u"成交量-vol", 32818}, {u"KDJ", 32837}, {u"MACD", 32839}, {u"RSI", 32842},
    {u"BIAS", 32846},       {u"PSY", 32848}, {u"DMI", 32849},  {u"W%R", 32850},
};
// Three items, matching the count 3 passed with kPeriods below.
const MenuItemTemplate kPeriods[] = {
    {u"周线", 32807},
    {u"月线", 32808},
    {u"年线", 32809},
};
// Separators and popups take command 0; a popup's command comes from its submenu items instead.
const MenuItemTemplate kKLineMenuItems[] = {
    {u"定义k线", 32832},    {u"技术指标", 0, MF_POPUP, kIndicators, 8},
    {u"", 0, MF_SEPARATOR}, {u"K线周期", 0, MF_POPUP, kPeriods, 3},
    {u"", 0, MF_SEPARATOR}, {u"设置均线", 32844},
    {u"退出", 32811},
};

// The first button drops down kKLineMenu; each Image button's last field, 0 to 6, picks one of the
// seven tiles of kKLineToolbarBitmap.
const MenuBarButton kKLineBarButtons[] = {
    {MenuBarButtonKind::DropDown, u"菜单", 0, kKLineMenu, 0},
    {MenuBarButtonKind::Separator},
    {MenuBarButtonKind::Image, u"", 0x807C, 0, 0},
    {MenuBarButtonKind::Image, u"", 0x8082, 0, 1},
    {MenuBarButtonKind::Image, u"", 0x8083, 0, 2},
    {MenuBarButtonKind::Image, u"", 0x8086, 0, 3},
    {MenuBarButtonKind::Image, u"", 0x8084, 0, 4},
    {MenuBarButtonKind::Image, u"", 0x807D, 0, 5},
    {MenuBarButtonKind::Image, u"", 0x807A, 0, 6},
};
// kKLineMenuBar has the same value, 157, as kKLineMenu; one goes to RegisterMenuBarTemplate, the
// other to RegisterMenuTemplate.
const MenuBarTemplate kKLineBar{kKLineMenuBar, kKLineBarButtons, kKLineToolbarBitmap, kKLineToolbarImages};

// The image strip: 16 x 16 tiles with one glyph each (time-share, one
// minute, five minutes, day, averages, trade, close).
platform::Bitmap MakeToolbarStrip() {
  // Tiles are 16 pixels square in one row; tile i spans x 16i to 16(i+1), so tile 3 is {48, 0, 64,
  // 16}.
  constexpr int kSize = 16;
  platform::Bitmap strip(kSize * kKLineToolbarImages, kSize);
  platform::DeviceContext dc(&strip);
  // Both arrays are sized by kKLineToolbarImages, so glyph i and colour i belong to tile i.
  const char16_t* glyphs[kKLineToolbarImages] = {u"分", u"1", u"5", u"日", u"均", u"交", u"X"};
  const platform::COLORREF tiles[kKLineToolbarImages] = {0x008040, 0x804000, 0x804000, 0x804000,
                                                         0x806000, 0x0000A0, 0x404040};
  // Transparent mode keeps the filled tile colour behind each white glyph.
  dc.SetBkMode(platform::BkMode::Transparent);
  dc.SetTextColor(0xFFFFFF);
  for (int i = 0; i < kKLineToolbarImages; ++i) {
    platform::Rect r{i * kSize, 0, (i + 1) * kSize, kSize};
    dc.FillSolidRect(r, tiles[i]);
    dc.DrawText(glyphs[i], r, platform::DtCenter | platform::DtVCenter | platform::DtSingleLine);
  }
  return strip;
}

// The time-share dialog: no controls either.
const DialogTemplate kTimeShareDialog{kTimeShareDialogTemplate, u"走势线", {0, 0, 240, 268}, {}, true};

const MenuItemTemplate kTimeShareMenuItems[] = {
    {u"退出", 1023},
};

const MenuBarButton kTimeShareBarButtons[] = {
    {MenuBarButtonKind::DropDown, u"菜单", 0, kTimeShareMenu, 0},
    {MenuBarButtonKind::Separator},
    {MenuBarButtonKind::Image, u"", 32891, 0, 0},
    {MenuBarButtonKind::Image, u"", 32900, 0, 1},
    {MenuBarButtonKind::Image, u"", 32893, 0, 2},
    {MenuBarButtonKind::Image, u"", 32890, 0, 3},
};
const MenuBarTemplate kTimeShareBar{kTimeShareMenuBar, kTimeShareBarButtons, kTimeShareToolbarBitmap,
                                    kTimeShareToolbarImages};

// The time-share strip: four 16 x 15 tiles drawn with lines, on grey:
// candlesticks (K-line), bar chart (average line), handshake (trade) and a
// back arrow (close).
platform::Bitmap MakeTimeShareStrip() {
  constexpr int kW = 16, kH = 15;
  platform::Bitmap strip(kW * kTimeShareToolbarImages, kH);
  platform::DeviceContext dc(&strip);
  // The whole strip is filled grey first, so pixels no glyph touches keep that colour.
  dc.FillSolidRect({0, 0, kW * kTimeShareToolbarImages, kH}, 0xC0C0C0);
  auto line = [&dc](int x0, int y0, int x1, int y1) {
    dc.MoveTo(x0, y0);
    dc.LineTo(x1, y1);
  };
  // Candlesticks: a red hollow body and a green filled one with their wicks.
  dc.SelectPen(platform::Pen::Solid(1, 0x0000C0));
  // Wick first, then a grey fill wipes its middle, then the outline: the red body stays hollow,
  // while drawing the wick last would cross the body.
  line(4, 1, 4, 13);
  dc.FillSolidRect({2, 4, 7, 10}, 0xC0C0C0);
  const platform::Point body[] = {{2, 4}, {6, 4}, {6, 10}, {2, 10}, {2, 4}};
  dc.Polyline(body);
  dc.SelectPen(platform::Pen::Solid(1, 0x008000));
  // The filled green body is painted over the green wick, leaving only the wick's ends visible.
  line(11, 2, 11, 12);
  dc.FillSolidRect({9, 5, 14, 11}, 0x008000);
  // Bar chart: three rising bars on a base line.
  const int x1 = kW;
  // Bars rise left to right with tops at 9, 5 and 2, all ending at row 14, where the base line is
  // drawn.
  dc.FillSolidRect({x1 + 2, 9, x1 + 5, 14}, 0x800000);
  dc.FillSolidRect({x1 + 6, 5, x1 + 9, 14}, 0x800000);
  dc.FillSolidRect({x1 + 10, 2, x1 + 13, 14}, 0x800000);
  dc.SelectPen(platform::Pen::Solid(1, 0x000000));
  line(x1 + 1, 14, x1 + 15, 14);
  // Handshake: two forearms meeting in clasped hands.
  const int x2 = 2 * kW;
  dc.SelectPen(platform::Pen::Solid(2, 0x004080));
  line(x2 + 1, 10, x2 + 6, 6);
  line(x2 + 14, 10, x2 + 9, 6);
  // The hands are filled over the inner ends of the two-pixel forearms; the thin lines across them
  // are drawn after.
  dc.FillSolidRect({x2 + 5, 5, x2 + 11, 10}, 0x80B0E0);
  dc.SelectPen(platform::Pen::Solid(1, 0x004080));
  line(x2 + 6, 7, x2 + 10, 7);
  line(x2 + 6, 9, x2 + 10, 9);
  // Back arrow: a shaft and a head pointing left.
  const int x3 = 3 * kW;
  dc.SelectPen(platform::Pen::Solid(2, 0x000000));
  // Shaft and both head strokes start at (x3 + 3, 7), the arrow's tip.
  line(x3 + 3, 7, x3 + 13, 7);
  line(x3 + 3, 7, x3 + 7, 3);
  line(x3 + 3, 7, x3 + 7, 11);
  return strip;
}

}  // namespace

void RegisterChartDialogResources() {
  static std::once_flag once;
  // A later call does nothing, and a caller that arrives during the first call waits for it to
  // finish.
  std::call_once(once, [] {
    RegisterDialogTemplate(kKLineDialog);
    RegisterDialogTemplate(kKLineSetDialog);
    RegisterDialogTemplate(kKLineSetSideways);
    RegisterDialogTemplate(kAverageLineDialog);
    // The drop-down button "菜单" opens the items themselves.
    RegisterMenuTemplate(kKLineMenu, kKLineMenuItems);
    RegisterMenuBarTemplate(kKLineBar);
    RegisterBitmap(kKLineToolbarBitmap, MakeToolbarStrip());
    RegisterDialogTemplate(kTimeShareDialog);
    RegisterMenuTemplate(kTimeShareMenu, kTimeShareMenuItems);
    RegisterMenuBarTemplate(kTimeShareBar);
    RegisterBitmap(kTimeShareToolbarBitmap, MakeTimeShareStrip());
  });
}

}  // namespace resources
