#pragma once
// Brushes fill the inside of rectangles: a solid colour, or nothing at all
// (the null brush, for frames). A small value, copied when selected.
#include "platform/gfx/Color.h"

namespace platform {

class Brush {
 public:
  Brush() = default;  // solid white
  explicit Brush(COLORREF color) : color_(color & 0xFFFFFFu) {}
  static Brush Null() {
    Brush b;
    b.null_ = true;
    return b;
  }

  bool IsNull() const { return null_; }
  COLORREF Color() const { return color_; }

 private:
  COLORREF color_ = 0xFFFFFF;
  bool null_ = false;
};

}  // namespace platform
