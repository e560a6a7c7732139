#pragma once
// Dialog templates: a declarative table of controls that resources/ holds and
// registers by id. Rectangles are in pixels of the 240 x 320 screen, relative
// to the dialog's client area; of the dialog's own rectangle only the size
// counts: a dialog that is not maximised stands centred on the work area
// (below the title band), framed.
//
//   const ControlTemplate kLoginControls[] = {
//       {1000, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"登陆", {160, 130, 220, 150}},
//       {1004, ControlKind::Edit, ES_AUTOHSCROLL, u"", {0, 0, 10, 10}, 0, true},  // hidden
//   };
//   const DialogTemplate kLogin{102, u"Tarvo无线", {0, 0, 240, 268}, kLoginControls};
//   RegisterDialogTemplate(kLogin);
#include <span>

#include "platform/ui/UiTypes.h"

namespace platform::ui {

enum class ControlKind { Static, Button, Edit, ListBox, ComboBox, ListView, UpDown, DateTime };

struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::Static;
  std::uint32_t style =
      0;  // the kind's styles (BS_, ES_, LBS_, CBS_, LVS_, UDS_) and WS_TABSTOP, WS_GROUP, WS_DISABLED
  const char16_t* text = u"";
  Rect rect;
  std::uint32_t exStyle = 0;  // list views: LVS_EX_ styles
  bool hidden = false;
};

struct DialogTemplate {
  int id = 0;
  const char16_t* caption = u"";
  Rect rect;
  std::span<const ControlTemplate> controls;
  bool maximized = false;  // covers the work area whatever rect says
  FontSpec font{u"MS Shell Dlg", 12, 400};
};

// Templates are registered once (static storage); the registry keeps pointers.
void RegisterDialogTemplate(const DialogTemplate& t);
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace platform::ui
