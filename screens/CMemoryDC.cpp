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
  target.BitBlt(rect_.left, rect_.top, rect_.Width(), rect_.Height(), *this, rect_.left, rect_.top);
}

}  // namespace screens
