#pragma once
// The shell's band at the top of the screen: the title of the window in
// front and, when that window is a dialog with no OK or Cancel button of its
// own to leave it by, an "ok" button at the band's right end that gives it IDOK as the
// device's OK key does.
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/UiTypes.h"

namespace platform::ui {

class Window;

// The front window of the calling thread when it takes the band's "ok", else null.
Window* TitleBandOkTarget();
// Where the "ok" button sits on a screen of that width.
Rect TitleBandOkRect(int screenWidth);
// Draws the band across the top of a screen of that width.
void DrawTitleBand(DeviceContext& dc, int screenWidth);

}  // namespace platform::ui
