#pragma once
// A device context draws into a 32-bit bitmap with the pen, brush and font
// selected into it, in logical coordinates: logical (0, 0) lies at the device
// origin on the bitmap.
//
// The same class serves memory pictures and windows. A memory context has a
// bitmap selected into it (SelectBitmap). The window layer gives each window a
// context on the frame bitmap, with the window's position as the device origin
// and its visible part as the visible region; the program's own clipping
// (IntersectClipRect, ExcludeClipRect, SelectClipRgn) always stays inside that
// region, and SelectClipRgn(nullptr) returns to it. Nothing here knows windows.
//
// Select calls return what was selected before, so that it can be selected
// back. A context is used by one thread at a time; different contexts may draw
// at once.
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "platform/base/Strings.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Pen.h"
#include "platform/gfx/Region.h"

namespace platform {

enum class BkMode { Transparent = 1, Opaque = 2 };

// DrawText format flags; the values are those the programs pass as numbers.
enum DrawTextFormat : unsigned {
  DtTop = 0x0,
  DtLeft = 0x0,
  DtCenter = 0x1,
  DtRight = 0x2,
  DtVCenter = 0x4,  // centres the text block vertically (one line or several)
  DtBottom = 0x8,
  DtWordBreak = 0x10,   // wraps lines at the rectangle's width
  DtSingleLine = 0x20,  // line breaks in the text do not start new lines
  DtNoClip = 0x100,     // text may draw outside the rectangle
  DtCalcRect = 0x400,   // measure only: sets the rectangle's right and bottom
};

// The screen's logical pixels per inch, for point sizes.
constexpr int kLogPixelsPerInch = 96;

class FontFace;

class DeviceContext {
 public:
  // Device coordinates stay within +-kFarCoord (see DevX).
  static constexpr int kFarCoord = 1 << 29;
  // A memory context with no bitmap: it draws nothing until one is selected.
  DeviceContext() = default;
  // A context drawing on `target`, which must outlive the selection.
  explicit DeviceContext(Bitmap* target) : bitmap_(target) {}
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  // --- surface set-up (the window layer) ---
  void SetDeviceOrigin(Point origin);
  Point GetDeviceOrigin() const { return origin_; }
  // The part of the bitmap this context may touch, in bitmap coordinates.
  // Without one, the whole bitmap.
  void SetVisibleRegion(const Region& bitmapRegion);
  void ResetVisibleRegion();

  // --- selections ---
  Bitmap* SelectBitmap(Bitmap* bitmap);
  Bitmap* GetBitmap() const { return bitmap_; }
  Pen SelectPen(const Pen& pen);
  const Pen& GetPen() const { return pen_; }
  Brush SelectBrush(const Brush& brush);
  const Brush& GetBrush() const { return brush_; }
  // An invalid font selects the default font (Font::Default()).
  Font SelectFont(const Font& font);
  const Font& GetFont() const { return font_; }

  COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return textColor_; }
  COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return bkColor_; }
  BkMode SetBkMode(BkMode mode);
  BkMode GetBkMode() const { return bkMode_; }
  int GetLogPixelsY() const { return kLogPixelsPerInch; }

  // --- lines and shapes ---
  // A line covers every pixel from its start up to, but not including, its
  // end point, so a chain of lines draws each corner once.
  Point MoveTo(int x, int y) {
    dashPos_ = 0;
    const Point old = position_;
    position_ = {x, y};
    return old;
  }
  void LineTo(int x, int y);
  Point GetCurrentPosition() const { return position_; }
  // Lines through the points in order; the current position is not used or
  // changed.
  void Polyline(std::span<const Point> points);
  // Lines from the current position through the points in order, the same
  // pixels as a LineTo to each point (a dash pattern runs on as there); the
  // current position ends on the last point.
  void PolylineTo(std::span<const Point> points);
  // Outline with the pen on the rectangle's outermost pixels (left..right-1,
  // top..bottom-1), inside filled with the brush.
  void Rectangle(int left, int top, int right, int bottom);
  // Fills with a colour and makes that colour the background colour, so that
  // opaque text and dash gaps drawn on the filled area match it.
  void FillSolidRect(const Rect& rect, COLORREF color);
  void FillRect(const Rect& rect, const Brush& brush);
  // A one-pixel frame on the rectangle's outermost pixels.
  void FrameRect(const Rect& rect, const Brush& brush);
  COLORREF GetPixel(int x, int y) const;
  bool SetPixel(int x, int y, COLORREF color);

  // --- text ---
  // Draws a line of text with its cell's top-left corner at (x, y); in opaque
  // mode the cell is first filled with the background colour.
  void TextOut(int x, int y, WStringView text);
  // Draws text laid out in `rect` by the DrawTextFormat flags and returns the
  // height of the text (with DtVCenter or DtBottom: from rect.top to the
  // text's bottom). With DtCalcRect nothing is drawn and the rectangle's
  // right and bottom are set to fit the text.
  int DrawText(WStringView text, Rect& rect, unsigned format);
  int DrawText(WStringView text, const Rect& rect, unsigned format);
  // The smallest rectangle (logical coordinates) around every pixel the last
  // TextOut or DrawText of this context may have changed (glyph boxes and,
  // when opaque, the filled background); empty when it changed none. Lets a
  // caller that redraws a text in place erase and copy only that much.
  Rect LastTextInk() const { return lastInk_.IsEmpty() ? Rect{} : lastInk_.Offset(-origin_.x, -origin_.y); }
  Size GetTextExtent(WStringView text) const;
  TextMetrics GetTextMetrics() const;

  // --- clipping (logical coordinates) ---
  void IntersectClipRect(const Rect& rect);
  void ExcludeClipRect(const Rect& rect);
  // Clips to `region` (logical coordinates) within the visible region; null
  // removes the program's clipping.
  void SelectClipRgn(const Region* region);
  // The smallest rectangle around everything drawing may touch; empty when
  // nothing.
  Rect GetClipBox() const;

  // --- blits ---
  // Copies a w x h block from `src` at (xs, ys) to (x, y). Parts outside the
  // source bitmap are left unchanged. `src` may be this context.
  bool BitBlt(int x, int y, int w, int h, const DeviceContext& src, int xs, int ys);
  // Copies a ws x hs block from `src` scaled to w x h, each target pixel
  // taking the source pixel under its centre. Sizes must be positive.
  bool StretchBlt(int x, int y, int w, int h, const DeviceContext& src, int xs, int ys, int ws, int hs);

 private:
  struct TextLine {
    std::size_t begin = 0;
    std::size_t end = 0;
    int width = 0;
  };

  // The clip in device coordinates, brought up to date after a change (inline:
  // every line and fill asks for it).
  const std::vector<Rect>& ClipRects() const {
    if (clipDirty_) UpdateClip();
    return clipRects_;
  }
  void UpdateClip() const;
  // Logical to bitmap coordinates, held within a range where no arithmetic
  // on them can overflow.
  // Logical to device coordinates, held within +-2^29 so that no arithmetic
  // on them overflows (inline: charts convert thousands of points a redraw).
  static int ClampCoord(long long v) {
    return static_cast<int>(v < -kFarCoord ? -kFarCoord : v > kFarCoord ? kFarCoord : v);
  }
  int DevX(int x) const { return ClampCoord(static_cast<long long>(x) + origin_.x); }
  int DevY(int y) const { return ClampCoord(static_cast<long long>(y) + origin_.y); }
  Rect ToDevice(const Rect& r) const { return {DevX(r.left), DevY(r.top), DevX(r.right), DevY(r.bottom)}; }
  void InvalidateClip() { clipDirty_ = true; }
  Region CurrentClipBase() const;
  FontFace* ActiveFace() const;

  void FillDevice(const Rect& deviceRect, std::uint32_t pixel);
  void FillDevice(const Rect& deviceRect, std::uint32_t pixel, const Rect& limit);
  // Plots one pixel inside the clip; ClipRects() must have been called since
  // the clip last changed.
  void PlotDevice(int x, int y, std::uint32_t pixel);
  void StampDevice(int x, int y, int width, std::uint32_t pixel);
  // Inline, as are MoveTo and ToDevice: charts draw hundreds of short lines a
  // redraw, and the common one, thin, solid and well inside the picture,
  // needs no more than these tests.
  void LineDevice(int x0, int y0, int x1, int y1) {
    if (thinSolidPen_ && !clipDirty_ && clipIsOneRect_ && Holds(clipBounds_, x0, y0, x1, y1)) {
      ThinLineInside(x0, y0, x1, y1);
      return;
    }
    WalkLineDevice(x0, y0, x1, y1);
  }
  // Whether both end points of a line lie inside r.
  static bool Holds(const Rect& r, int x0, int y0, int x1, int y1) {
    return std::min(x0, x1) >= r.left && std::max(x0, x1) < r.right && std::min(y0, y1) >= r.top &&
           std::max(y0, y1) < r.bottom;
  }
  // Any line: walks only the steps within the clip bounds, testing each
  // pixel against the clip.
  void WalkLineDevice(int x0, int y0, int x1, int y1);
  // A thin solid line whose end points both lie inside the one clip
  // rectangle (so every pixel it covers does): the pixels of WalkLineDevice,
  // stepped by pointer.
  void ThinLineInside(int x0, int y0, int x1, int y1);
  // Polyline on points already in device coordinates.
  void PolylineDevice(std::span<const Point> device);
  // Consecutive points (device coordinates) of a thin solid polyline in
  // device column x.
  void ColumnRunDevice(int x, std::span<const Point> points);
  void GlyphRunDevice(FontFace& face, WStringView text, int x, int baseline, const Rect* limit);
  // Widens lastInk_ by the part of a text background fill the clip let through.
  void AddFilledInk(const Rect& deviceRect);
  int MeasureDevice(FontFace& face, WStringView text) const;
  void LayoutLines(FontFace& face, WStringView text, unsigned format, int maxWidth, std::vector<TextLine>& lines) const;

  Bitmap* bitmap_ = nullptr;
  Point origin_;
  std::optional<Region> visible_;   // bitmap coordinates
  std::optional<Region> userClip_;  // bitmap coordinates, inside visible_
  mutable std::vector<Rect> clipRects_;
  mutable Rect clipBounds_;
  mutable bool clipDirty_ = true;
  mutable bool clipIsOneRect_ = false;  // then clipBounds_ is the clip
  mutable Rect logicalClip_;            // clipBounds_ in logical coordinates
  mutable bool logicalClipKnown_ = false;

  Pen pen_;
  // Taken from the pen when it is selected, not per line: a chart draws
  // hundreds of short lines with one pen.
  std::uint32_t penInk_ = 0;
  bool thinSolidPen_ = true;
  Brush brush_;
  Font font_;
  COLORREF textColor_ = 0x000000;
  Rect lastInk_;  // device coordinates
  COLORREF bkColor_ = 0xFFFFFF;
  BkMode bkMode_ = BkMode::Opaque;
  Point position_;
  int dashPos_ = 0;  // pixels of the dash pattern used since the last MoveTo
};

}  // namespace platform
