/*
 * Selects its own bitmap on construction and restores the previous one on destruction, which runs
 * before the bitmap member is destroyed.
 */
#include "screens/CMemoryDC.h"

#include <algorithm>

namespace screens {

CMemoryDC::CMemoryDC(const platform::Rect& rect)
    : bitmap_(std::max(1, rect.Width()), std::max(1, rect.Height())), rect_(rect) {
  previous_ = SelectBitmap(&bitmap_);
  SetDeviceOrigin({-rect.left, -rect.top});
}

CMemoryDC::~CMemoryDC() {
  SelectBitmap(previous_);
}

void CMemoryDC::BlitTo(platform::DeviceContext& target) const {
  BlitTo(target, rect_);
}

void CMemoryDC::BlitTo(platform::DeviceContext& target, const platform::Rect& part) const {
  // Clipped to the picture, so only pixels that exist are copied.
  const platform::Rect r = part.Intersect(rect_);
  if (r.IsEmpty()) return;
  target.BitBlt(r.left, r.top, r.Width(), r.Height(), *this, r.left, r.top);
}

}  // namespace screens
