#include "platform/gfx/Region.h"

namespace platform {

Rect Region::Bounds() const {
  Rect b;
  for (const Rect& r : rects_) b = b.Union(r);
  return b;
}

bool Region::Contains(Point p) const {
  for (const Rect& r : rects_)
    if (r.Contains(p)) return true;
  return false;
}

void Region::Add(const Rect& r) {
  if (r.IsEmpty()) return;
  // Keep the rectangles disjoint: add only the pieces of r outside them.
  Region pieces;
  pieces.rects_.push_back(r);
  for (const Rect& have : rects_) pieces.Subtract(have);
  rects_.insert(rects_.end(), pieces.rects_.begin(), pieces.rects_.end());
}

void Region::Intersect(const Rect& r) {
  std::vector<Rect> kept;
  kept.reserve(rects_.size());
  for (const Rect& have : rects_) {
    Rect i = have.Intersect(r);
    if (!i.IsEmpty()) kept.push_back(i);
  }
  rects_.swap(kept);
}

void Region::Subtract(const Rect& cut) {
  if (cut.IsEmpty()) return;
  std::vector<Rect> out;
  out.reserve(rects_.size() + 4);
  for (const Rect& r : rects_) {
    Rect i = r.Intersect(cut);
    if (i.IsEmpty()) {
      out.push_back(r);
      continue;
    }
    // Up to four pieces: the band above, the band below, and left and right
    // of the cut within its own band.
    if (r.top < i.top) out.push_back({r.left, r.top, r.right, i.top});
    if (i.bottom < r.bottom) out.push_back({r.left, i.bottom, r.right, r.bottom});
    if (r.left < i.left) out.push_back({r.left, i.top, i.left, i.bottom});
    if (i.right < r.right) out.push_back({i.right, i.top, r.right, i.bottom});
  }
  rects_.swap(out);
}

Region Region::Offset(int dx, int dy) const {
  Region o;
  o.rects_.reserve(rects_.size());
  for (const Rect& r : rects_) o.rects_.push_back(r.Offset(dx, dy));
  return o;
}

}  // namespace platform
