#pragma once
// Colours as the programs write them, COLORREF 0x00BBGGRR, and the pixel
// format of our bitmaps, 0x00RRGGBB in a native 32-bit word (byte order B, G, R,
// X in memory), which is what display surfaces take without conversion.
#include <cstdint>

namespace platform {

using COLORREF = std::uint32_t;

constexpr COLORREF Rgb(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}
constexpr unsigned RedOf(COLORREF c) {
  return c & 0xFFu;
}
constexpr unsigned GreenOf(COLORREF c) {
  return (c >> 8) & 0xFFu;
}
constexpr unsigned BlueOf(COLORREF c) {
  return (c >> 16) & 0xFFu;
}

// COLORREF -> bitmap pixel and back; the top byte is ignored either way.
constexpr std::uint32_t ColorToPixel(COLORREF c) {
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr COLORREF PixelToColor(std::uint32_t p) {
  return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
}

}  // namespace platform
