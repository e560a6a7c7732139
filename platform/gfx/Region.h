#pragma once
// A clip region: a set of non-overlapping rectangles. Clip regions stay small
// (a window, minus a header or a few children), so a plain list is enough.
#include <vector>

#include "platform/gfx/Geometry.h"

namespace platform {

class Region {
 public:
  Region() = default;
  explicit Region(const Rect& r) { Add(r); }

  bool IsEmpty() const { return rects_.empty(); }
  const std::vector<Rect>& Rects() const { return rects_; }
  Rect Bounds() const;
  bool Contains(Point p) const;

  // Adds the part of r not yet covered.
  void Add(const Rect& r);
  // Keeps only what lies inside r.
  void Intersect(const Rect& r);
  // Removes r.
  void Subtract(const Rect& r);
  Region Offset(int dx, int dy) const;

 private:
  std::vector<Rect> rects_;
};

}  // namespace platform
