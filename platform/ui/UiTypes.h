#pragma once
// Basic vocabulary of the user-interface layer: window handles, messages with
// two parameters, rectangles, colours, styles and notification codes.
#include <cstdint>

#include "platform/base/Strings.h"
#include "platform/ui/GfxTypes.h"

namespace platform::ui {

// A window handle is a number unique across the processes of one device
// session, so a handle passed to another program names the same window there.
using WindowHandle = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;
using ColorRef = COLORREF;  // 0x00BBGGRR

constexpr WParam MakeWParam(unsigned low, unsigned high) {
  return static_cast<WParam>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
constexpr unsigned LowWord(std::uintptr_t v) {
  return static_cast<unsigned>(v & 0xFFFF);
}
constexpr unsigned HighWord(std::uintptr_t v) {
  return static_cast<unsigned>((v >> 16) & 0xFFFF);
}
constexpr LParam MakePointParam(int x, int y) {
  return static_cast<LParam>(static_cast<std::uint32_t>((x & 0xFFFF) | ((y & 0xFFFF) << 16)));
}
constexpr Point PointFromParam(LParam l) {
  return {static_cast<std::int16_t>(l & 0xFFFF), static_cast<std::int16_t>((l >> 16) & 0xFFFF)};
}

// Messages.
constexpr std::uint32_t WM_NULL = 0x0000;
constexpr std::uint32_t WM_CREATE = 0x0001;
constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_MOVE = 0x0003;
constexpr std::uint32_t WM_SIZE = 0x0005;
constexpr std::uint32_t WM_ACTIVATE = 0x0006;
constexpr std::uint32_t WM_SETFOCUS = 0x0007;
constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
constexpr std::uint32_t WM_ENABLE = 0x000A;
constexpr std::uint32_t WM_SETTEXT = 0x000C;
constexpr std::uint32_t WM_PAINT = 0x000F;
constexpr std::uint32_t WM_CLOSE = 0x0010;
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_SHOWWINDOW = 0x0018;
constexpr std::uint32_t WM_SETTINGCHANGE = 0x001A;
constexpr std::uint32_t WM_SETFONT = 0x0030;
constexpr std::uint32_t WM_DRAWITEM = 0x002B;
constexpr std::uint32_t WM_NOTIFY = 0x004E;
constexpr std::uint32_t WM_KEYDOWN = 0x0100;
constexpr std::uint32_t WM_KEYUP = 0x0101;
constexpr std::uint32_t WM_CHAR = 0x0102;
constexpr std::uint32_t WM_INITDIALOG = 0x0110;
constexpr std::uint32_t WM_COMMAND = 0x0111;
constexpr std::uint32_t WM_TIMER = 0x0113;
constexpr std::uint32_t WM_HSCROLL = 0x0114;
constexpr std::uint32_t WM_VSCROLL = 0x0115;
constexpr std::uint32_t WM_CTLCOLOR = 0x0019;
// WM_HSCROLL / WM_VSCROLL codes in the low word of wParam; the position, for
// the thumb codes, in the high word.
constexpr unsigned SB_LINEUP = 0;  // also left
constexpr unsigned SB_LINEDOWN = 1;
constexpr unsigned SB_PAGEUP = 2;
constexpr unsigned SB_PAGEDOWN = 3;
constexpr unsigned SB_THUMBPOSITION = 4;
constexpr unsigned SB_THUMBTRACK = 5;
constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
constexpr std::uint32_t WM_IME_CHAR = 0x0286;
constexpr std::uint32_t WM_USER = 0x0400;
// Registered message ids come from this range (shared by the processes of a session).
constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;

// Dialog results and standard command ids.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Message box types.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;

// WM_SIZE types.
constexpr WParam SIZE_RESTORED = 0;
constexpr WParam SIZE_MAXIMIZED = 2;

// Keys (the device's hardware keys map to these codes).
constexpr unsigned VK_BACK = 0x08;
constexpr unsigned VK_TAB = 0x09;
constexpr unsigned VK_RETURN = 0x0D;
constexpr unsigned VK_SHIFT = 0x10;
constexpr unsigned VK_ESCAPE = 0x1B;
constexpr unsigned VK_TBACK = VK_ESCAPE;  // the device's back key
constexpr unsigned VK_SPACE = 0x20;
constexpr unsigned VK_LEFT = 0x25;
constexpr unsigned VK_UP = 0x26;
constexpr unsigned VK_RIGHT = 0x27;
constexpr unsigned VK_DOWN = 0x28;
constexpr unsigned VK_DELETE = 0x2E;
constexpr unsigned VK_F1 = 0x70;

// Window styles (common).
constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_DISABLED = 0x08000000;
constexpr std::uint32_t WS_TABSTOP = 0x00010000;
constexpr std::uint32_t WS_GROUP = 0x00020000;
constexpr std::uint32_t WS_VSCROLL = 0x00200000;
constexpr std::uint32_t WS_HSCROLL = 0x00100000;
constexpr std::uint32_t WS_BORDER = 0x00800000;

// Static styles.
constexpr std::uint32_t SS_LEFT = 0x0;
constexpr std::uint32_t SS_CENTER = 0x1;
constexpr std::uint32_t SS_RIGHT = 0x2;

// Button styles and notifications.
constexpr std::uint32_t BS_PUSHBUTTON = 0x0;
constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x1;
constexpr std::uint32_t BS_AUTOCHECKBOX = 0x3;
constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x9;
constexpr std::uint32_t BS_GROUPBOX = 0x7;
constexpr std::uint32_t BS_TYPEMASK = 0xF;
constexpr unsigned BN_CLICKED = 0;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

// Edit styles and notifications.
constexpr std::uint32_t ES_LEFT = 0x0;
constexpr std::uint32_t ES_CENTER = 0x1;
constexpr std::uint32_t ES_RIGHT = 0x2;
constexpr std::uint32_t ES_MULTILINE = 0x4;
constexpr std::uint32_t ES_PASSWORD = 0x20;
constexpr std::uint32_t ES_AUTOVSCROLL = 0x40;
constexpr std::uint32_t ES_AUTOHSCROLL = 0x80;
constexpr std::uint32_t ES_READONLY = 0x800;
constexpr std::uint32_t ES_NUMBER = 0x2000;
constexpr unsigned EN_SETFOCUS = 0x0100;
constexpr unsigned EN_KILLFOCUS = 0x0200;
constexpr unsigned EN_CHANGE = 0x0300;

// List box styles and notifications.
constexpr std::uint32_t LBS_NOTIFY = 0x1;
constexpr std::uint32_t LBS_SORT = 0x2;
constexpr unsigned LBN_SELCHANGE = 1;
constexpr unsigned LBN_DBLCLK = 2;
constexpr int LB_ERR = -1;

// Combo box styles and notifications.
constexpr std::uint32_t CBS_SIMPLE = 0x1;
constexpr std::uint32_t CBS_DROPDOWN = 0x2;
constexpr std::uint32_t CBS_DROPDOWNLIST = 0x3;
constexpr std::uint32_t CBS_TYPEMASK = 0x3;
constexpr std::uint32_t CBS_SORT = 0x100;
constexpr unsigned CBN_SELCHANGE = 1;
constexpr unsigned CBN_SETFOCUS = 3;
constexpr unsigned CBN_KILLFOCUS = 4;
constexpr unsigned CBN_EDITCHANGE = 5;
constexpr unsigned CBN_DROPDOWN = 7;
constexpr unsigned CBN_SELENDOK = 9;
constexpr unsigned CBN_SELENDCANCEL = 10;
constexpr int CB_ERR = -1;

// List view styles, states and notifications.
constexpr std::uint32_t LVS_REPORT = 0x0001;
constexpr std::uint32_t LVS_SINGLESEL = 0x0004;
constexpr std::uint32_t LVS_SHOWSELALWAYS = 0x0008;
constexpr std::uint32_t LVS_OWNERDRAWFIXED = 0x0400;
constexpr std::uint32_t LVS_NOCOLUMNHEADER = 0x4000;
constexpr std::uint32_t LVS_EX_GRIDLINES = 0x0001;
constexpr std::uint32_t LVS_EX_TRACKSELECT = 0x0008;
constexpr std::uint32_t LVS_EX_FULLROWSELECT = 0x0020;
constexpr std::uint32_t LVS_EX_LABELTIP = 0x4000;
constexpr unsigned LVIS_FOCUSED = 0x1;
constexpr unsigned LVIS_SELECTED = 0x2;
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;

// Notification codes of WM_NOTIFY.
constexpr int NM_CLICK = -2;
constexpr int NM_DBLCLK = -3;
constexpr int LVN_ITEMCHANGED = -101;
constexpr int UDN_DELTAPOS = -722;
constexpr int DTN_DATETIMECHANGE = -759;
constexpr int DTN_DROPDOWN = -754;  // a date picker's calendar opened
constexpr int DTN_CLOSEUP = -753;   // and closed

// Up-down styles.
constexpr std::uint32_t UDS_WRAP = 0x1;
constexpr std::uint32_t UDS_SETBUDDYINT = 0x2;
constexpr std::uint32_t UDS_ALIGNRIGHT = 0x4;
constexpr std::uint32_t UDS_ARROWKEYS = 0x20;
constexpr std::uint32_t UDS_HORZ = 0x40;

// Pop-up menu item flags.
constexpr unsigned MF_STRING = 0x0;
constexpr unsigned MF_GRAYED = 0x1;
constexpr unsigned MF_CHECKED = 0x8;
constexpr unsigned MF_POPUP = 0x10;
constexpr unsigned MF_SEPARATOR = 0x800;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// Header of every WM_NOTIFY message; lParam points at it (same process only).
struct NotifyHeader {
  WindowHandle from = 0;
  int id = 0;
  int code = 0;
};

// NM_CLICK and NM_DBLCLK of a list view: the item and sub-item under the stylus.
struct ItemActivate {
  NotifyHeader header;
  int item = -1;
  int subItem = -1;
  Point point;
};

// LVN_ITEMCHANGED.
struct ListViewChange {
  NotifyHeader header;
  int item = -1;
  unsigned oldState = 0;
  unsigned newState = 0;
};

// UDN_DELTAPOS: the position and the step about to be applied.
struct UpDownDelta {
  NotifyHeader header;
  int pos = 0;
  int delta = 0;
};

}  // namespace platform::ui
