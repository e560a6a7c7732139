#pragma once
// Helpers for pixel tests: small bitmaps drawn as text rows, so that an
// expected picture can be written out in the test.
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"

namespace platform::testing {

// One character per pixel: '#' where the pixel equals `ink`, '.' where it
// equals `paper`, '?' otherwise.
inline std::vector<std::string> Picture(const Bitmap& bm, COLORREF ink, COLORREF paper = 0) {
  std::vector<std::string> rows;
  for (int y = 0; y < bm.Height(); ++y) {
    std::string row;
    for (int x = 0; x < bm.Width(); ++x) {
      COLORREF c = bm.GetPixel(x, y);
      row += c == ink ? '#' : c == paper ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// The smallest rectangle around pixels that differ from `paper`; empty when
// none do.
inline Rect InkBounds(const Bitmap& bm, COLORREF paper = 0) {
  Rect box;
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < bm.Width(); ++x)
      if (bm.GetPixel(x, y) != paper) box = box.Union({x, y, x + 1, y + 1});
  return box;
}

inline int CountPixels(const Bitmap& bm, COLORREF color) {
  int n = 0;
  for (int y = 0; y < bm.Height(); ++y)
    for (int x = 0; x < bm.Width(); ++x) n += bm.GetPixel(x, y) == color;
  return n;
}

}  // namespace platform::testing
