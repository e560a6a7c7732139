/*
 * Declares the quote list dialog with its market buttons, the column-title, codes and font
 * dialogs, and the main menu and menu bar, and draws the nine-tile toolbar strip.
 * RegisterMainDialogResources registers all of them once per process through std::call_once. The
 * bar's image buttons pick tiles of that strip by index, and the market-choice popup passes its
 * item count with its array.
 */
#include "resources/MainDialogResources.h"

#include <mutex>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"

namespace resources {

namespace {

using namespace platform::ui;

// The list view takes rows 0 to 248; seven 34-wide buttons share the row below, button i at x 34i
// to 34(i+1), so the last ends at 238, 2 pixels short of the 240 width.
const ControlTemplate kMainControls[] = {
    {1022, ControlKind::ListView, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP, u"", {0, 0, 240, 248}},
    {1056, ControlKind::Button, BS_PUSHBUTTON, u"沪铜", {0, 248, 34, 268}},
    {1047, ControlKind::Button, BS_PUSHBUTTON, u"沪铝", {34, 248, 68, 268}},
    {1062, ControlKind::Button, BS_PUSHBUTTON, u"沪锌", {68, 248, 102, 268}},
    {1063, ControlKind::Button, BS_PUSHBUTTON, u"燃油", {102, 248, 136, 268}},
    {1059, ControlKind::Button, BS_PUSHBUTTON, u"黄金", {136, 248, 170, 268}},
    {1060, ControlKind::Button, BS_PUSHBUTTON, u"钢材", {170, 248, 204, 268}},
    {1061, ControlKind::Button, BS_PUSHBUTTON, u"天胶", {204, 248, 238, 268}},
};
const DialogTemplate kMainDialog{kMainDialogTemplate, u"Tarvo无线", {0, 0, 240, 268}, kMainControls, true};

// Two lists flank a 40-wide button column at x 100 to 140, its buttons about 45 apart from 17 to
// 196; Save and Cancel sit below at 232.
const ControlTemplate kSetTitleControls[] = {
    {1024, ControlKind::ListBox, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, u"", {20, 17, 90, 223}},
    {1023, ControlKind::ListBox, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, u"", {150, 17, 220, 223}},
    {1037, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u">>", {100, 17, 140, 44}},
    {1038, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"<<", {100, 62, 140, 89}},
    {1039, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"上移", {100, 107, 140, 134}},
    {1030, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"下移", {100, 151, 140, 178}},
    {1029, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"重置", {100, 196, 140, 223}},
    {1040, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"保存", {30, 232, 90, 259}},
    {1041, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"取消", {150, 232, 210, 259}},
};
const DialogTemplate kSetTitleDialog{
    kSetTitleDialogTemplate, u"设置自选抬头", {0, 0, 240, 268}, kSetTitleControls, true};

// The codes dialog places its controls itself on every size change; these
// rectangles hold until then. The label comes first so that the controls
// that overlap its rectangle sideways lie above it.
const ControlTemplate kSetCodeControls[] = {
    {1033, ControlKind::Static, SS_LEFT, u"市场分类：", {10, 4, 100, 26}},
    {1035, ControlKind::ComboBox, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, u"", {110, 4, 230, 26}},
    {1034, ControlKind::Edit, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, u"", {10, 35, 120, 53}},
    {1036, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"查找", {150, 35, 220, 53}},
    {1024, ControlKind::ListBox, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, u"", {10, 62, 90, 223}},
    {1023, ControlKind::ListBox, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, u"", {150, 62, 230, 223}},
    {1037, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u">>", {100, 62, 140, 80}},
    {1038, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"<<", {100, 89, 140, 107}},
    {1039, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"上移", {100, 116, 140, 134}},
    {1030, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"下移", {100, 142, 140, 160}},
    {1029, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"重置", {100, 169, 140, 187}},
    {1040, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"保存", {30, 232, 100, 259}},
    {1041, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"取消", {140, 232, 210, 259}},
};
const DialogTemplate kSetCodeDialog{kSetCodeDialogTemplate, u"设置自选代码", {0, 0, 240, 268}, kSetCodeControls, true};

// The font dialog fits the sideways work area (320 x 188) as well as the
// upright one, so one set of rectangles serves both. Both combo boxes are
// choice lists; a face or size that the lists lack still shows as the text.
const ControlTemplate kSetFontControls[] = {
    {1082, ControlKind::Static, SS_LEFT, u"字体", {8, 14, 48, 34}},
    {1080, ControlKind::ComboBox, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, u"", {52, 12, 232, 34}},
    {1054, ControlKind::Static, SS_LEFT, u"大小", {8, 46, 48, 66}},
    {1079, ControlKind::ComboBox, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, u"", {52, 44, 132, 66}},
    {-1, ControlKind::Static, SS_LEFT, u"示例", {8, 78, 48, 98}},
    {1081, ControlKind::Static, SS_LEFT, u"Tarvo软件 Tarvo", {52, 76, 232, 126}},
    {IDOK, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"确定", {40, 140, 110, 166}},
    {IDCANCEL, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"取消", {130, 140, 200, 166}},
};
// Every font rectangle ends by x 232 and y 166, inside both 240 by 268 and 320 by 188; the example
// label uses id -1 instead of a control id.
const DialogTemplate kSetFontDialog{kSetFontDialogTemplate, u"设置字体", {0, 0, 240, 268}, kSetFontControls, true};

// Two items; the popup in kMainMenuItems passes the count 2, which must change with this array.
const MenuItemTemplate kMarketChoice[] = {
    {u"自选品种", 32819},
    {u"", 0, MF_SEPARATOR},
};
// Exit uses command 1023, as the time-share menu's exit does.
const MenuItemTemplate kMainMenuItems[] = {
    {u"退出", 1023},
    {u"帮助主题", 32772},
    {u"关于", 32773},
    {u"", 0, MF_SEPARATOR},
    {u"设置自选", 32775},
    {u"设置抬头", 32776},
    {u"设置字体", 32867},
    {u"保存列宽", 32777},
    {u"刷新", 32790},
    {u"", 0, MF_SEPARATOR},
    {u"新闻", 32778},
    {u"", 0, MF_SEPARATOR},
    {u"行情选择", 0, MF_POPUP, kMarketChoice, 2},
};

// Image buttons use tiles 0 to 7; tile 8, the spare, is used by no button here.
const MenuBarButton kMainBarButtons[] = {
    {MenuBarButtonKind::DropDown, u"菜单", 0, kMainMenu, 0},
    {MenuBarButtonKind::Separator},
    {MenuBarButtonKind::Image, u"", 32891, 0, 0},
    {MenuBarButtonKind::Image, u"", 32892, 0, 1},
    {MenuBarButtonKind::Image, u"", 32893, 0, 2},
    {MenuBarButtonKind::Image, u"", 32897, 0, 3},
    {MenuBarButtonKind::Image, u"", 32894, 0, 4},
    {MenuBarButtonKind::Image, u"", 32895, 0, 5},
    {MenuBarButtonKind::Image, u"", 32896, 0, 6},
    {MenuBarButtonKind::Image, u"", 32903, 0, 7},
};
// kMainMenuBar has the same value, 136, as kMainMenu; one goes to RegisterMenuBarTemplate, the
// other to RegisterMenuTemplate.
const MenuBarTemplate kMainBar{kMainMenuBar, kMainBarButtons, kMainToolbarBitmap, kMainToolbarImages};

// The image strip: 16 x 16 images, each a coloured tile with one glyph
// (K-line, time-share, trade, self-selected, groups 1 to 3, financial, and
// a spare).
platform::Bitmap MakeToolbarStrip() {
  // Tile i spans x 16i to 16(i+1); nine tiles make a strip 144 wide and 16 high.
  constexpr int kSize = 16;
  platform::Bitmap strip(kSize * kMainToolbarImages, kSize);
  platform::DeviceContext dc(&strip);
  // Both arrays are sized by kMainToolbarImages so each glyph pairs with the colour of the same
  // index; the spare tile draws a space on 0x808080.
  const char16_t* glyphs[kMainToolbarImages] = {u"K", u"分", u"交", u"自", u"1", u"2", u"3", u"金", u" "};
  const platform::COLORREF tiles[kMainToolbarImages] = {0x804000, 0x008040, 0x0000A0, 0x806000, 0x404040,
                                                        0x404040, 0x404040, 0x006080, 0x808080};
  dc.SetBkMode(platform::BkMode::Transparent);
  dc.SetTextColor(0xFFFFFF);
  for (int i = 0; i < kMainToolbarImages; ++i) {
    platform::Rect r{i * kSize, 0, (i + 1) * kSize, kSize};
    dc.FillSolidRect(r, tiles[i]);
    dc.DrawText(glyphs[i], r, platform::DtCenter | platform::DtVCenter | platform::DtSingleLine);
  }
  return strip;
}

}  // namespace

void RegisterMainDialogResources() {
  static std::once_flag once;
  // Registration and strip drawing happen once; later calls do nothing, and concurrent first
  // callers wait for the first to finish.
  std::call_once(once, [] {
    RegisterDialogTemplate(kMainDialog);
    RegisterDialogTemplate(kSetTitleDialog);
    RegisterDialogTemplate(kSetCodeDialog);
    RegisterDialogTemplate(kSetFontDialog);
    RegisterMenuTemplate(kMainMenu, kMainMenuItems);
    RegisterMenuBarTemplate(kMainBar);
    RegisterBitmap(kMainToolbarBitmap, MakeToolbarStrip());
  });
}

}  // namespace resources
