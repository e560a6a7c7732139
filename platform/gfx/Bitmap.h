#pragma once
// A 32-bit bitmap in memory: rows top to bottom, pixels 0x00RRGGBB (Color.h).
// Any size from 0 x 0 up to kMaxBitmapSide on a side works; a new bitmap is
// black. Bitmaps are moved, not copied: a device context refers to the bitmap
// selected into it, so a bitmap must outlive its selection.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"

namespace platform {

constexpr int kMaxBitmapSide = 16384;
constexpr long long kMaxBitmapPixels = 1LL << 26;
// What GetPixel answers outside the bitmap.
constexpr COLORREF kInvalidColor = 0xFFFFFFFFu;

class Bitmap {
 public:
  Bitmap() = default;
  // A black width x height bitmap; 0 x 0 when the size is refused.
  Bitmap(int width, int height) { Create(width, height); }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  Bitmap(Bitmap&& o) noexcept;
  Bitmap& operator=(Bitmap&& o) noexcept;

  // Replaces the content by a black width x height picture. A negative or
  // too large size is refused (false, reason in *error) and leaves the bitmap
  // as it was.
  bool Create(int width, int height, std::string* error = nullptr);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }
  Rect Bounds() const { return {0, 0, width_, height_}; }

  std::uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  std::uint32_t* Pixels() { return pixels_.data(); }
  const std::uint32_t* Pixels() const { return pixels_.data(); }

  // kInvalidColor outside the bitmap.
  COLORREF GetPixel(int x, int y) const;
  // False (nothing written) outside the bitmap.
  bool SetPixel(int x, int y, COLORREF color);
  void Fill(COLORREF color);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

}  // namespace platform
