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

inline void PlaceByFractions(platform::ui::Dialog& dialog, std::span<const FractionPlacement> placements, int cx,
                             int cy) {
  using namespace platform::ui;
  const int height = std::min(cy, GetUsableHeight(dialog));
  const bool upright = GetSystemMetrics(SM_CXSCREEN) < GetSystemMetrics(SM_CYSCREEN);
  const int across = upright ? 24 : 30, down = upright ? 30 : 24;
  for (const FractionPlacement& p : placements) {
    Window* control = dialog.GetDlgItem(p.id);
    if (control == nullptr) continue;
    const int* v = upright ? p.upright : p.sideways;
    control->Move({cx * v[0] / across, height * v[1] / down, cx * v[2] / across, height * v[3] / down});
  }
}

}  // namespace session
