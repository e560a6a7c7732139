/*
 * Keeps a bitmap's pixels in one row-major vector. Create checks the size before touching any
 * state, pixel access checks bounds and converts between COLORREF and the stored pixel format, and
 * moves leave the source as an empty 0 x 0 bitmap.
 */
#include "platform/gfx/Bitmap.h"

#include <algorithm>
#include <utility>

namespace platform {

Bitmap::Bitmap(Bitmap&& o) noexcept
    : width_(std::exchange(o.width_, 0)), height_(std::exchange(o.height_, 0)), pixels_(std::move(o.pixels_)) {
  // The source ends with no pixels and zero sides, so it stays consistent.
  o.pixels_.clear();
}

Bitmap& Bitmap::operator=(Bitmap&& o) noexcept {
  if (this != &o) {
    width_ = std::exchange(o.width_, 0);
    height_ = std::exchange(o.height_, 0);
    pixels_ = std::move(o.pixels_);
    o.pixels_.clear();
  }
  return *this;
}

bool Bitmap::Create(int width, int height, std::string* error) {
  if (width < 0 || height < 0) {
    if (error) *error = "negative bitmap size";
    return false;
  }
  // Each side may pass alone and still be refused: 16384 x 8192 is 2^27, above the 2^26 limit.
  if (width > kMaxBitmapSide || height > kMaxBitmapSide || static_cast<long long>(width) * height > kMaxBitmapPixels) {
    if (error) *error = "bitmap too large";
    return false;
  }
  // Built aside and swapped in, so the old content is only replaced once the new buffer exists.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0u);
  pixels_.swap(pixels);
  width_ = width;
  height_ = height;
  return true;
}

COLORREF Bitmap::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return kInvalidColor;
  return PixelToColor(Row(y)[x]);
}

bool Bitmap::SetPixel(int x, int y, COLORREF color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  Row(y)[x] = ColorToPixel(color);
  return true;
}

void Bitmap::Fill(COLORREF color) {
  std::fill(pixels_.begin(), pixels_.end(), ColorToPixel(color));
}

}  // namespace platform
