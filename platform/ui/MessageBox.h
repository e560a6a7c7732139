#pragma once
// Message boxes: a text, a caption and OK, OK/Cancel or Yes/No buttons, run
// modally on the calling (user-interface) thread. Returns IDOK, IDCANCEL,
// IDYES or IDNO.
#include "platform/ui/Window.h"

namespace platform::ui {

int MessageBox(Window* owner, const WString& text, const WString& caption, unsigned type = MB_OK);

}  // namespace platform::ui
