#pragma once
// Pens draw lines and the outlines of rectangles. Solid pens may be wider than
// one pixel; a dashed pen wider than one pixel draws solid, as on the device.
// A pen is a small value: selecting it into a device context copies it.
#include "platform/gfx/Color.h"

namespace platform {

enum class PenStyle { Solid, Dash, Null };

// The dash pattern in pixels along the line's major axis: on, then off. The
// pattern restarts at every MoveTo and runs on across LineTo and Polyline
// corners. In opaque background mode the gaps take the background colour.
constexpr int kDashOn = 4;
constexpr int kDashOff = 4;

class Pen {
 public:
  Pen() = default;  // solid, one pixel, black
  Pen(PenStyle style, int width, COLORREF color)
      : style_(style), width_(width < 1 ? 1 : (width > 64 ? 64 : width)), color_(color & 0xFFFFFFu) {}
  static Pen Solid(int width, COLORREF color) { return Pen(PenStyle::Solid, width, color); }
  static Pen Dashed(COLORREF color) { return Pen(PenStyle::Dash, 1, color); }
  static Pen Null() { return Pen(PenStyle::Null, 1, 0); }

  PenStyle Style() const { return style_; }
  int Width() const { return width_; }
  COLORREF Color() const { return color_; }

 private:
  PenStyle style_ = PenStyle::Solid;
  int width_ = 1;
  COLORREF color_ = 0;
};

}  // namespace platform
