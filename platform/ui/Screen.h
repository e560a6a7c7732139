#pragma once
// The device's screen and shell state: size and orientation, the title band at
// the top and the menu bar at the bottom, the soft input panel and the wait
// cursor. Sizes default to a 240 x 320 upright handheld.
#include "platform/ui/UiTypes.h"

namespace platform::ui {

constexpr int kTitleBandHeight = 26;  // the shell's band at the top of the screen
constexpr int kMenuBarHeight = 26;    // a program's menu bar at the bottom

int GetSystemMetrics(int index);
void SetScreenSize(int width, int height);
bool IsSideways();
// Turns the screen between upright and sideways (width and height swap);
// maximised windows are resized and get WM_SIZE, WM_SETTINGCHANGE follows.
void RotateScreen();

// The area a maximised window covers: below the title band, above the menu bar.
Rect WorkArea();

// Soft input panel: shown or hidden; a state that the display draws.
void ShowInputPanel(bool show);
bool IsInputPanelShown();

// Wait cursor: nested begin/end pairs; shown while the count is above zero.
void BeginWaitCursor();
void EndWaitCursor();
bool IsWaitCursorShown();

// RAII form of the wait cursor.
class WaitCursor {
 public:
  WaitCursor() { BeginWaitCursor(); }
  ~WaitCursor() { EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace platform::ui
