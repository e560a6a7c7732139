/*
 * Checks the colour helpers and Bitmap's size and pixel rules. A COLORREF keeps red in its low
 * byte, while stored pixels keep it in the high byte. Create either resizes and clears the bitmap
 * to black or refuses the size and changes nothing. Coordinates outside the bitmap are refused on
 * write and read back as kInvalidColor. Moving a bitmap leaves the source empty.
 */
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"

namespace platform {
namespace {

TEST(Color, ColorrefAndPixelLayouts) {
  EXPECT_EQ(Rgb(0xFF, 0, 0), 0x0000FFu);  // red is the low byte
  // Worked: 198 is 0xC6 in the low byte, 223 is 0xDF in the middle and 255 is 0xFF in the high
  // byte.
  EXPECT_EQ(Rgb(198, 223, 255), 0xFFDFC6u);
  EXPECT_EQ(RedOf(0x78F050), 0x50u);
  EXPECT_EQ(GreenOf(0x78F050), 0xF0u);
  EXPECT_EQ(BlueOf(0x78F050), 0x78u);
  // Red and blue trade places, so 0x0000FF becomes 0xFF0000, and the next line shows the swap
  // undoes itself.
  EXPECT_EQ(ColorToPixel(0x0000FF), 0xFF0000u);  // pixels are 0x00RRGGBB
  EXPECT_EQ(PixelToColor(ColorToPixel(0x78F050)), 0x78F050u);
}

TEST(Bitmap, SizesFromEmptyToRefused) {
  // A side above kMaxBitmapSide is refused, and so is a square whose sides both equal it.
  struct Case {
    int w, h;
    bool ok;
  } cases[] = {{0, 0, true},
               {0, 7, true},
               {1, 1, true},
               {480, 640, true},
               {-1, 4, false},
               {4, -1, false},
               {kMaxBitmapSide + 1, 1, false},
               {kMaxBitmapSide, kMaxBitmapSide, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // Each case starts from a 3 x 2 bitmap with one marked pixel, so a refused Create can be seen
    // to keep both the size and the contents.
    Bitmap bm(3, 2);
    bm.SetPixel(1, 1, 0x123456);
    std::string why;
    EXPECT_EQ(bm.Create(c.w, c.h, &why), c.ok);
    if (c.ok) {
      EXPECT_EQ(bm.Width(), c.w);
      EXPECT_EQ(bm.Height(), c.h);
      // Sizes with a zero side succeed but hold no pixels, so nothing is read.
      if (!bm.IsEmpty()) {
        EXPECT_EQ(bm.GetPixel(c.w - 1, c.h - 1), 0u);  // black
      }
    } else {
      // A refused size changes nothing.
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(bm.Width(), 3);
      EXPECT_EQ(bm.GetPixel(1, 1), 0x123456u);
    }
  }
}

TEST(Bitmap, PixelAccessOutsideIsRefusedAndMoveEmptiesTheSource) {
  Bitmap bm(2, 2);
  // Column 2 is one past the end of a 2-wide bitmap.
  EXPECT_FALSE(bm.SetPixel(2, 0, 1));
  EXPECT_FALSE(bm.SetPixel(0, -1, 1));
  EXPECT_EQ(bm.GetPixel(-1, 0), kInvalidColor);
  EXPECT_EQ(bm.GetPixel(0, 2), kInvalidColor);
  EXPECT_TRUE(bm.SetPixel(1, 1, 0xABCDEF));
  Bitmap moved(std::move(bm));
  EXPECT_EQ(moved.GetPixel(1, 1), 0xABCDEFu);
  EXPECT_TRUE(bm.IsEmpty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(bm.GetPixel(0, 0), kInvalidColor);
}

}  // namespace
}  // namespace platform
