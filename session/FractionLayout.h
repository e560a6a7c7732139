#pragma once
// Places a dialog's controls by fixed fractions of its width and usable
// height: 24ths across and 30ths down when the screen is upright, 30ths
// across and 24ths down when it is sideways. Products first, then the
// division, truncated toward zero.
#include <algorithm>
#include <span>

#include "platform/ui/Dialog.h"
#include "platform/ui/Screen.h"
#include "session/UsableHeight.h"

namespace session {

struct FractionPlacement {
  int id;
  int upright[4];  // left, top, right, bottom
  int sideways[4];
};

// The fraction layout of one size: the width, and as height the smaller of
// the client height and the usable height.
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

inline void PlaceByFractions(platform::ui::Dialog& dialog, std::span<const FractionPlacement> placements, int cx,
                             int cy) {
  const FractionLayout layout(dialog, cx, cy);
  for (const FractionPlacement& p : placements)
    if (platform::ui::Window* control = dialog.GetDlgItem(p.id)) control->Move(layout.Rect(p));
}

}  // namespace session
