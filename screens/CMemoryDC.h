#pragma once
// An off-screen picture for flicker-free painting: a memory context with a
// bitmap of a rectangle's size, drawn in the same coordinates as the target
// and copied onto it in one blit.
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DeviceContext.h"

namespace screens {

class CMemoryDC : public platform::DeviceContext {
 public:
  // `rect` is in the target's coordinates; drawing at its corner lands on
  // the bitmap's corner.
  explicit CMemoryDC(const platform::Rect& rect);
  ~CMemoryDC();
  CMemoryDC(const CMemoryDC&) = delete;
  CMemoryDC& operator=(const CMemoryDC&) = delete;

  // Copies the picture to the target at the remembered rectangle.
  void BlitTo(platform::DeviceContext& target) const;
  // Copies the part of the picture within `part` (target coordinates).
  void BlitTo(platform::DeviceContext& target, const platform::Rect& part) const;
  const platform::Rect& Area() const { return rect_; }

 private:
  platform::Bitmap bitmap_;
  platform::Bitmap* previous_ = nullptr;
  platform::Rect rect_;
};

}  // namespace screens
