#pragma once
// The screen height a dialog may use, and the fraction layout of the
// settings dialogs.
#include <algorithm>

#include "platform/ui/MenuBar.h"
#include "platform/ui/Screen.h"

namespace session {

// The screen less twice the height of the dialog's menu bar (the shell's band
// at the top counts like one), or the whole screen for a window without a
// menu bar.
inline int GetUsableHeight(platform::ui::Window& window) {
  const int screen = platform::ui::GetSystemMetrics(platform::ui::SM_CYSCREEN);
  platform::ui::Window* top = window.TopLevel();
  if (top != nullptr && platform::ui::MenuBar::Of(top->Handle()) != nullptr)
    return screen - 2 * platform::ui::MenuBar::Height();
  return screen;
}

}  // namespace session
