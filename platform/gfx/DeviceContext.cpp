#include "platform/gfx/DeviceContext.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// "Everything" for clip arithmetic before a bitmap bounds it.
constexpr int kFar = DeviceContext::kFarCoord;
constexpr Rect kEverything{-kFar, -kFar, kFar, kFar};

Rect Normalised(int left, int top, int right, int bottom) {
  return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

}  // namespace

// --- surface set-up and selections ---

void DeviceContext::SetDeviceOrigin(Point origin) {
  origin_ = origin;
  InvalidateClip();
}

void DeviceContext::SetVisibleRegion(const Region& bitmapRegion) {
  visible_ = bitmapRegion;
  userClip_.reset();
  InvalidateClip();
}

void DeviceContext::ResetVisibleRegion() {
  visible_.reset();
  userClip_.reset();
  InvalidateClip();
}

Bitmap* DeviceContext::SelectBitmap(Bitmap* bitmap) {
  Bitmap* old = bitmap_;
  bitmap_ = bitmap;
  InvalidateClip();
  return old;
}

Pen DeviceContext::SelectPen(const Pen& pen) {
  penInk_ = ColorToPixel(pen.Color());
  thinSolidPen_ = pen.Style() == PenStyle::Solid && pen.Width() == 1;
  return std::exchange(pen_, pen);
}
Brush DeviceContext::SelectBrush(const Brush& brush) {
  return std::exchange(brush_, brush);
}
Font DeviceContext::SelectFont(const Font& font) {
  return std::exchange(font_, font);
}
COLORREF DeviceContext::SetTextColor(COLORREF color) {
  return std::exchange(textColor_, color & 0xFFFFFFu);
}
COLORREF DeviceContext::SetBkColor(COLORREF color) {
  return std::exchange(bkColor_, color & 0xFFFFFFu);
}
BkMode DeviceContext::SetBkMode(BkMode mode) {
  return std::exchange(bkMode_, mode);
}

// --- clipping ---

Region DeviceContext::CurrentClipBase() const {
  if (userClip_) return *userClip_;
  if (visible_) return *visible_;
  return Region(kEverything);
}

void DeviceContext::UpdateClip() const {
  clipRects_.clear();
  if (bitmap_ && !bitmap_->IsEmpty()) {
    Region r = CurrentClipBase();
    r.Intersect(bitmap_->Bounds());
    clipRects_ = r.Rects();
  }
  clipBounds_ = Rect{};
  for (const Rect& c : clipRects_) clipBounds_ = clipBounds_.Union(c);
  clipIsOneRect_ = clipRects_.size() == 1;
  // The clip bounds in logical coordinates, where they fit in an int.
  const long long l = static_cast<long long>(clipBounds_.left) - origin_.x,
                  t = static_cast<long long>(clipBounds_.top) - origin_.y,
                  r = static_cast<long long>(clipBounds_.right) - origin_.x,
                  b = static_cast<long long>(clipBounds_.bottom) - origin_.y;
  logicalClipKnown_ = std::min({l, t, r, b}) >= -kFar && std::max({l, t, r, b}) <= kFar;
  if (logicalClipKnown_)
    logicalClip_ = {static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
  clipDirty_ = false;
}

void DeviceContext::IntersectClipRect(const Rect& rect) {
  Region r = CurrentClipBase();
  r.Intersect(ToDevice(rect));
  userClip_ = std::move(r);
  InvalidateClip();
}

void DeviceContext::ExcludeClipRect(const Rect& rect) {
  Region r = CurrentClipBase();
  r.Subtract(ToDevice(rect));
  userClip_ = std::move(r);
  InvalidateClip();
}

void DeviceContext::SelectClipRgn(const Region* region) {
  if (!region) {
    userClip_.reset();
  } else {
    Region r;
    for (const Rect& part : region->Rects()) r.Add(ToDevice(part));
    if (visible_) {
      // Keep only what is also visible.
      Region both;
      for (const Rect& a : r.Rects())
        for (const Rect& b : visible_->Rects()) both.Add(a.Intersect(b));
      r = std::move(both);
    }
    userClip_ = std::move(r);
  }
  InvalidateClip();
}

Rect DeviceContext::GetClipBox() const {
  Rect box;
  for (const Rect& r : ClipRects()) box = box.Union(r);
  return box.IsEmpty() ? Rect{} : box.Offset(-origin_.x, -origin_.y);
}

// --- pixels ---

void DeviceContext::FillDevice(const Rect& deviceRect, std::uint32_t pixel) {
  for (const Rect& clip : ClipRects()) {
    Rect r = deviceRect.Intersect(clip);
    if (r.IsEmpty()) continue;
    if (r.Width() <= 8) {  // lines and narrow bars
      // Bounds and stride in locals: the pixel stores could otherwise alias
      // them (int and uint32_t may), and each would be read back per pixel.
      const int width = r.Width(), rows = r.Height();
      const std::size_t stride = static_cast<std::size_t>(bitmap_->Width());
      std::uint32_t* p = bitmap_->Row(r.top) + r.left;
      if (width == 1) {
        for (int y = 0; y < rows; ++y, p += stride) *p = pixel;
      } else {
        for (int y = 0; y < rows; ++y, p += stride)
          for (int x = 0; x < width; ++x) p[x] = pixel;
      }
      continue;
    }
    // Fill one row, then copy it: block copies run at memory speed where a
    // 32-bit fill loop may not.
    const std::size_t bytes = static_cast<std::size_t>(r.Width()) * sizeof(std::uint32_t);
    std::uint32_t* first = bitmap_->Row(r.top) + r.left;
    if (pixel == 0)
      std::memset(first, 0, bytes);
    else
      std::fill_n(first, r.Width(), pixel);
    for (int y = r.top + 1; y < r.bottom; ++y) std::memcpy(bitmap_->Row(y) + r.left, first, bytes);
  }
}

void DeviceContext::FillDevice(const Rect& deviceRect, std::uint32_t pixel, const Rect& limit) {
  FillDevice(deviceRect.Intersect(limit), pixel);
}

void DeviceContext::PlotDevice(int x, int y, std::uint32_t pixel) {
  // Callers have brought the clip list up to date.
  for (const Rect& clip : clipRects_) {
    if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom) {
      bitmap_->Row(y)[x] = pixel;
      return;
    }
  }
}

// A wide pen covers width x width pixels around each point of its path: from
// width / 2 before the point to the rest after it.
void DeviceContext::StampDevice(int x, int y, int width, std::uint32_t pixel) {
  if (width <= 1) {
    PlotDevice(x, y, pixel);
    return;
  }
  int x0 = x - width / 2;
  int y0 = y - width / 2;
  FillDevice({x0, y0, x0 + width, y0 + width}, pixel);
}

COLORREF DeviceContext::GetPixel(int x, int y) const {
  if (!bitmap_) return kInvalidColor;
  return bitmap_->GetPixel(DevX(x), DevY(y));
}

bool DeviceContext::SetPixel(int x, int y, COLORREF color) {
  int dx = DevX(x), dy = DevY(y);
  for (const Rect& clip : ClipRects()) {
    if (clip.Contains({dx, dy})) {
      bitmap_->Row(dy)[dx] = ColorToPixel(color);
      return true;
    }
  }
  return false;
}

// --- lines ---

void DeviceContext::WalkLineDevice(int x0, int y0, int x1, int y1) {
  if (pen_.Style() == PenStyle::Null || ClipRects().empty()) return;
  if (x0 == x1 && y0 == y1) return;  // the end point is never drawn
  const std::uint32_t ink = ColorToPixel(pen_.Color());
  const int width = pen_.Width();
  const bool dashed = pen_.Style() == PenStyle::Dash && width == 1;

  if (!dashed && (x0 == x1 || y0 == y1)) {
    // Straight lines as one block: the common case in charts and frames.
    Rect r = x0 == x1 ? (y1 > y0 ? Rect{x0, y0, x0 + 1, y1} : Rect{x0, y1 + 1, x0 + 1, y0 + 1})
                      : (x1 > x0 ? Rect{x0, y0, x1, y0 + 1} : Rect{x1 + 1, y0, x0 + 1, y0 + 1});
    if (width > 1)
      r = {r.left - width / 2, r.top - width / 2, r.right - width / 2 + width - 1, r.bottom - width / 2 + width - 1};
    FillDevice(r, ink);
    return;
  }

  const std::uint32_t gap = ColorToPixel(bkColor_);
  const bool fillGaps = bkMode_ == BkMode::Opaque;
  // Pixel i of the line lies i steps along the major axis and
  // floor((i * minorLength + majorLength / 2) / majorLength) along the minor
  // one; so drawing can start at any i, and only the steps within the clip
  // bounds are walked even when a line runs far outside the bitmap.
  const long long dx = std::llabs(static_cast<long long>(x1) - x0), dy = std::llabs(static_cast<long long>(y1) - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  const bool xMajor = dx >= dy;
  const long long major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  const long long start = xMajor ? x0 : y0;
  const int step = xMajor ? sx : sy;
  const long long lo = (xMajor ? clipBounds_.left : clipBounds_.top) - width;
  const long long hi = (xMajor ? clipBounds_.right : clipBounds_.bottom) + width;
  long long first = 0, last = major;  // steps [first, last)
  if (step > 0) {
    first = std::max(first, lo - start);
    last = std::min(last, hi - start);
  } else {
    first = std::max(first, start - hi + 1);
    last = std::min(last, start - lo + 1);
  }
  if (first < last && !dashed && width == 1 && clipRects_.size() == 1) {
    // The common thin solid line on a rectangular clip: the same pixels as
    // the general walk below, plotted without a call and a clip-list scan
    // per pixel (and without a division for a line that starts inside).
    const Rect clip = clipRects_.front();
    const std::size_t stride = static_cast<std::size_t>(bitmap_->Width());
    std::uint32_t* const base = bitmap_->Pixels();
    const long long acc = first * minor + major / 2;
    long long m = first == 0 ? 0 : acc / major, rem = first == 0 ? acc : acc % major;
    for (long long i = first; i < last; ++i) {
      const int x = static_cast<int>(xMajor ? x0 + sx * i : x0 + sx * m);
      const int y = static_cast<int>(xMajor ? y0 + sy * m : y0 + sy * i);
      if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
        base[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] = ink;
      rem += minor;
      if (rem >= major) {
        rem -= major;
        ++m;
      }
    }
    return;
  }
  if (first < last) {
    long long acc = first * minor + major / 2;
    long long m = acc / major, rem = acc % major;
    for (long long i = first; i < last; ++i) {
      int x = static_cast<int>(xMajor ? x0 + sx * i : x0 + sx * m);
      int y = static_cast<int>(xMajor ? y0 + sy * m : y0 + sy * i);
      if (dashed) {
        if ((dashPos_ + i) % (kDashOn + kDashOff) < kDashOn)
          PlotDevice(x, y, ink);
        else if (fillGaps)
          PlotDevice(x, y, gap);
      } else {
        StampDevice(x, y, width, ink);
      }
      rem += minor;
      if (rem >= major) {
        rem -= major;
        ++m;
      }
    }
  }
  if (dashed) dashPos_ = static_cast<int>((dashPos_ + major) % (kDashOn + kDashOff));
}

void DeviceContext::ThinLineInside(int x0, int y0, int x1, int y1) {
  if (x0 == x1 && y0 == y1) return;  // the end point is never drawn
  const std::uint32_t ink = penInk_;
  const std::ptrdiff_t stride = bitmap_->Width();
  std::uint32_t* p = bitmap_->Row(y0) + x0;
  const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  const std::ptrdiff_t stepX = x1 > x0 ? 1 : -1, stepY = y1 > y0 ? stride : -stride;
  if (dx == 0) {
    for (int i = 0; i < dy; ++i, p += stepY) *p = ink;
    return;
  }
  if (dy == 0) {
    if (stepX < 0) p -= dx - 1;  // leftward: from the pixel after the end point to the start
    std::fill_n(p, dx, ink);
    return;
  }
  // The same walk as WalkLineDevice's: the minor coordinate advances when the
  // running remainder, started at half the major length, reaches it.
  const bool xMajor = dx >= dy;
  const int major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  const std::ptrdiff_t stepMajor = xMajor ? stepX : stepY, stepMinor = xMajor ? stepY : stepX;
  int rem = major / 2;
  for (int i = 0; i < major; ++i) {
    *p = ink;
    p += stepMajor;
    rem += minor;
    if (rem >= major) {
      rem -= major;
      p += stepMinor;
    }
  }
}

void DeviceContext::LineTo(int x, int y) {
  const Point from = std::exchange(position_, Point{x, y});
  if (thinSolidPen_ && !clipDirty_ && clipIsOneRect_ && logicalClipKnown_) {
    // Inside the clip in logical coordinates, the device ones need no clamp.
    if (Holds(logicalClip_, from.x, from.y, x, y)) {
      ThinLineInside(from.x + origin_.x, from.y + origin_.y, x + origin_.x, y + origin_.y);
      return;
    }
  }
  if (bitmap_) LineDevice(DevX(from.x), DevY(from.y), DevX(x), DevY(y));
}

namespace {

// Device coordinates of a polyline's points; reused between calls.
std::vector<Point>& DevicePoints(std::size_t count) {
  static thread_local std::vector<Point> device;
  device.resize(count);
  return device;
}

}  // namespace

void DeviceContext::Polyline(std::span<const Point> points) {
  if (points.size() < 2 || !bitmap_) return;
  std::vector<Point>& device = DevicePoints(points.size());
  for (std::size_t k = 0; k < points.size(); ++k) device[k] = {DevX(points[k].x), DevY(points[k].y)};
  const int savedDash = std::exchange(dashPos_, 0);
  PolylineDevice(device);
  dashPos_ = savedDash;
}

void DeviceContext::PolylineTo(std::span<const Point> points) {
  if (points.empty()) return;
  if (!bitmap_ || pen_.Style() == PenStyle::Dash) {
    for (const Point& p : points) LineTo(p.x, p.y);
    return;
  }
  // Without a dash pattern the chain is a polyline from the current position.
  std::vector<Point>& device = DevicePoints(points.size() + 1);
  device[0] = {DevX(position_.x), DevY(position_.y)};
  for (std::size_t k = 0; k < points.size(); ++k) device[k + 1] = {DevX(points[k].x), DevY(points[k].y)};
  PolylineDevice(device);
  position_ = points.back();
}

void DeviceContext::PolylineDevice(std::span<const Point> device) {
  // A thin solid line is the same pixels whatever order its segments are
  // drawn in, so points that share a pixel column (a chart of more points
  // than columns) are drawn as one span of that column.
  const bool thinSolid = thinSolidPen_;
  // Segments wholly beside the clip (a chart's points beyond its edge) are
  // passed over without a call; a dashed pen walks them for its pattern.
  const bool dashed = pen_.Style() == PenStyle::Dash;
  const bool anyClip = !ClipRects().empty();
  const int margin = pen_.Width();
  const Rect near{clipBounds_.left - margin, clipBounds_.top - margin, clipBounds_.right + margin,
                  clipBounds_.bottom + margin};
  auto beside = [&](Point a, Point b) {
    return (a.x >= near.right && b.x >= near.right) || (a.x < near.left && b.x < near.left) ||
           (a.y >= near.bottom && b.y >= near.bottom) || (a.y < near.top && b.y < near.top);
  };
  // Thin solid segments inside one clip rectangle, the bulk of a chart's
  // lines, go straight to the stepper.
  const bool oneRect = thinSolid && clipIsOneRect_;
  std::size_t i = 1;
  while (i < device.size()) {
    if (oneRect && device[i].x != device[i - 1].x &&
        Holds(clipBounds_, device[i - 1].x, device[i - 1].y, device[i].x, device[i].y)) {
      ThinLineInside(device[i - 1].x, device[i - 1].y, device[i].x, device[i].y);
      ++i;
      continue;
    }
    if (!dashed && (!anyClip || beside(device[i - 1], device[i]))) {
      ++i;
      continue;
    }
    const int x = device[i - 1].x;
    if (thinSolid && device[i].x == x) {
      std::size_t last = i;
      while (last + 1 < device.size() && device[last + 1].x == x) ++last;
      if (last > i) {  // one segment alone is a plain line
        ColumnRunDevice(x, std::span<const Point>(device).subspan(i - 1, last - i + 2));
        i = last + 1;
        continue;
      }
    }
    LineDevice(x, device[i - 1].y, device[i].x, device[i].y);
    ++i;
  }
}

void DeviceContext::ColumnRunDevice(int x, std::span<const Point> points) {
  // Each segment covers its start and the pixels up to, not including, its
  // end; together they cover every row between the lowest and highest point
  // except perhaps the last point, which only a segment passing it covers.
  const int end = points.back().y;
  int lo = end, hi = end;
  bool endCovered = false;
  for (std::size_t k = 1; k < points.size(); ++k) {
    const int y0 = points[k - 1].y, y1 = points[k].y;
    lo = std::min(lo, y0);
    hi = std::max(hi, y0);
    if (y1 > y0 ? (end >= y0 && end < y1) : (y1 < y0 && end <= y0 && end > y1)) endCovered = true;
  }
  const std::uint32_t ink = ColorToPixel(pen_.Color());
  if (endCovered) {
    FillDevice({x, lo, x + 1, hi + 1}, ink);
    return;
  }
  if (lo < end) FillDevice({x, lo, x + 1, end}, ink);
  if (end < hi) FillDevice({x, end + 1, x + 1, hi + 1}, ink);
}

// --- shapes ---

void DeviceContext::Rectangle(int left, int top, int right, int bottom) {
  if (!bitmap_) return;
  Rect r = ToDevice(Normalised(left, top, right, bottom));
  if (r.IsEmpty()) return;
  bool outline = pen_.Style() != PenStyle::Null;
  if (!brush_.IsNull()) {
    Rect inside = outline ? Rect{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1} : r;
    if (!inside.IsEmpty()) FillDevice(inside, ColorToPixel(brush_.Color()));
  }
  if (!outline) return;
  int savedDash = std::exchange(dashPos_, 0);
  const Point corners[5] = {
      {r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}, {r.left, r.top}};
  if (r.Width() == 1 || r.Height() == 1) {
    // A one-pixel-thin rectangle is a single line including its last pixel.
    LineDevice(r.left, r.top, r.right - (r.Height() == 1 ? 0 : 1), r.bottom - (r.Width() == 1 ? 0 : 1));
  } else {
    for (int i = 1; i < 5; ++i) LineDevice(corners[i - 1].x, corners[i - 1].y, corners[i].x, corners[i].y);
  }
  dashPos_ = savedDash;
}

void DeviceContext::FillSolidRect(const Rect& rect, COLORREF color) {
  bkColor_ = color & 0xFFFFFFu;
  if (!bitmap_) return;
  FillDevice(ToDevice(Normalised(rect.left, rect.top, rect.right, rect.bottom)), ColorToPixel(color));
}

void DeviceContext::FillRect(const Rect& rect, const Brush& brush) {
  if (!bitmap_ || brush.IsNull()) return;
  FillDevice(ToDevice(rect), ColorToPixel(brush.Color()));
}

void DeviceContext::FrameRect(const Rect& rect, const Brush& brush) {
  if (!bitmap_ || brush.IsNull() || rect.IsEmpty()) return;
  Rect r = ToDevice(rect);
  std::uint32_t px = ColorToPixel(brush.Color());
  if (r.Width() <= 2 || r.Height() <= 2) {  // all frame, no inside: one fill
    FillDevice(r, px);
    return;
  }
  FillDevice({r.left, r.top, r.right, r.top + 1}, px);
  FillDevice({r.left, r.bottom - 1, r.right, r.bottom}, px);
  FillDevice({r.left, r.top, r.left + 1, r.bottom}, px);
  FillDevice({r.right - 1, r.top, r.right, r.bottom}, px);
}

// --- blits ---

bool DeviceContext::BitBlt(int x, int y, int w, int h, const DeviceContext& src, int xs, int ys) {
  if (!bitmap_ || !src.bitmap_ || w <= 0 || h <= 0) return false;
  const Bitmap& from = *src.bitmap_;
  // Source block in source-bitmap coordinates, cut to the source bitmap, and
  // the matching target block.
  Rect s{src.DevX(xs), src.DevY(ys), 0, 0};
  s.right = ClampCoord(static_cast<long long>(s.left) + w);
  s.bottom = ClampCoord(static_cast<long long>(s.top) + h);
  Rect sCut = s.Intersect(from.Bounds());
  if (sCut.IsEmpty()) return true;
  const int shiftX = DevX(x) - s.left, shiftY = DevY(y) - s.top;
  Rect target = sCut.Offset(shiftX, shiftY);
  const bool sameBitmap = &from == bitmap_;
  for (const Rect& clip : ClipRects()) {
    Rect d = target.Intersect(clip);
    if (d.IsEmpty()) continue;
    const int rows = d.Height();
    // Whole rows of bitmaps of one width lie back to back in both: one copy
    // (a whole-bitmap copy costs a plain memcpy, not one call per row).
    if (shiftX == 0 && d.left == 0 && d.Width() == bitmap_->Width() && d.Width() == from.Width()) {
      const std::size_t bytes = static_cast<std::size_t>(rows) * d.Width() * sizeof(std::uint32_t);
      if (sameBitmap)
        std::memmove(bitmap_->Row(d.top), from.Row(d.top - shiftY), bytes);
      else
        std::memcpy(bitmap_->Row(d.top), from.Row(d.top - shiftY), bytes);
      continue;
    }
    // Within one bitmap, copy rows in the order that reads each source row
    // before it is overwritten.
    const bool upward = sameBitmap && shiftY > 0;
    for (int i = 0; i < rows; ++i) {
      int dy = upward ? d.bottom - 1 - i : d.top + i;
      const std::uint32_t* in = from.Row(dy - shiftY) + (d.left - shiftX);
      std::memmove(bitmap_->Row(dy) + d.left, in, static_cast<std::size_t>(d.Width()) * sizeof(std::uint32_t));
    }
  }
  return true;
}

bool DeviceContext::StretchBlt(int x, int y, int w, int h, const DeviceContext& src, int xs, int ys, int ws, int hs) {
  if (!bitmap_ || !src.bitmap_ || w <= 0 || h <= 0 || ws <= 0 || hs <= 0) return false;
  if (w == ws && h == hs && &src != this) return BitBlt(x, y, w, h, src, xs, ys);
  const Bitmap& from = *src.bitmap_;
  // Scaling within one bitmap would read pixels already written; work from a
  // copy of the source block then.
  Bitmap copy;
  const Bitmap* source = &from;
  int sx0 = src.DevX(xs), sy0 = src.DevY(ys);
  if (&from == bitmap_) {
    Rect block =
        Rect{sx0, sy0, ClampCoord(static_cast<long long>(sx0) + ws), ClampCoord(static_cast<long long>(sy0) + hs)}
            .Intersect(from.Bounds());
    if (block.IsEmpty()) return true;
    if (!copy.Create(block.Width(), block.Height())) return false;
    for (int yy = block.top; yy < block.bottom; ++yy)
      std::memcpy(copy.Row(yy - block.top), from.Row(yy) + block.left,
                  static_cast<std::size_t>(block.Width()) * sizeof(std::uint32_t));
    // Source positions are now relative to the copied block; what lies
    // outside it falls outside the copy and is skipped as before.
    source = &copy;
    sx0 -= block.left;
    sy0 -= block.top;
  }
  const Rect target{DevX(x), DevY(y), ClampCoord(static_cast<long long>(DevX(x)) + w),
                    ClampCoord(static_cast<long long>(DevY(y)) + h)};
  static thread_local std::vector<int> columns;
  for (const Rect& clip : ClipRects()) {
    Rect d = target.Intersect(clip);
    if (d.IsEmpty()) continue;
    columns.resize(static_cast<std::size_t>(d.Width()));
    for (int dx = d.left; dx < d.right; ++dx)
      columns[dx - d.left] = sx0 + static_cast<int>((2LL * (dx - target.left) + 1) * ws / (2LL * w));
    for (int dy = d.top; dy < d.bottom; ++dy) {
      int sy = sy0 + static_cast<int>((2LL * (dy - target.top) + 1) * hs / (2LL * h));
      if (sy < 0 || sy >= source->Height()) continue;
      const std::uint32_t* in = source->Row(sy);
      std::uint32_t* out = bitmap_->Row(dy);
      for (int dx = d.left; dx < d.right; ++dx) {
        int sx = columns[dx - d.left];
        if (sx >= 0 && sx < source->Width()) out[dx] = in[sx];
      }
    }
  }
  return true;
}

}  // namespace platform
