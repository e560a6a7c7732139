#pragma once
// The screen height a dialog may use, and the fraction layout of the
// settings dialogs.
#include <algorithm>

#include "platform/ui/MenuBar.h"
#include "platform/ui/Screen.h"

namespace screens {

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

// A control's place as fractions of the client: left and right in 24ths of
// the width and top and bottom in 30ths of the height when the screen is
// upright, 30ths and 24ths when it is sideways.
struct FractionPlacement {
  int id;
  int upright[4];
  int sideways[4];
};

// The fraction layout of one size: the width, and as height H the smaller of
// the client height and the usable height; each value is (size x n) / parts
// in integer arithmetic.
class FractionLayout {
 public:
  FractionLayout(platform::ui::Window& dialog, int cx, int cy)
      : upright_(platform::ui::GetSystemMetrics(platform::ui::SM_CXSCREEN) <
                 platform::ui::GetSystemMetrics(platform::ui::SM_CYSCREEN)),
        cx_(cx),
        height_(std::min(cy, GetUsableHeight(dialog))) {}

  bool Upright() const { return upright_; }
  int Height() const { return height_; }
  const int* Of(const FractionPlacement& p) const { return upright_ ? p.upright : p.sideways; }
  int X(int n) const { return cx_ * n / (upright_ ? 24 : 30); }
  int Y(int n) const { return height_ * n / (upright_ ? 30 : 24); }
  platform::Rect Rect(const FractionPlacement& p) const {
    const int* v = Of(p);
    return {X(v[0]), Y(v[1]), X(v[2]), Y(v[3])};
  }

 private:
  bool upright_;
  int cx_;
  int height_;
};

}  // namespace screens
