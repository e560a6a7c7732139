#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gfx/DeviceContext.h"
#include "tests/platform/gfx/PixelTestUtil.h"

namespace platform {
namespace {

using testing::CountPixels;
using testing::Picture;

// A 4 x 2 source: distinct colour per pixel, (x, y) -> 0x10 * (y * 4 + x + 1).
Bitmap Pattern() {
  Bitmap bm(4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) bm.SetPixel(x, y, 0x10u * (y * 4 + x + 1));
  return bm;
}

TEST(Blit, BitBltCopiesBlockWithinTargetClipAndSourceBounds) {
  Bitmap src = Pattern();
  DeviceContext from(&src);
  Bitmap dst(6, 4);
  dst.Fill(0xFFFFFF);
  DeviceContext to(&dst);
  to.ExcludeClipRect({0, 0, 6, 1});
  // Asks for 5 x 3 from (1, 0): only 3 x 2 exist in the source.
  EXPECT_TRUE(to.BitBlt(2, 0, 5, 3, from, 1, 0));
  EXPECT_EQ(dst.GetPixel(2, 0), 0xFFFFFFu);  // excluded row
  EXPECT_EQ(dst.GetPixel(2, 1), 0x60u);      // source (1, 1)
  EXPECT_EQ(dst.GetPixel(4, 1), 0x80u);      // source (3, 1)
  EXPECT_EQ(dst.GetPixel(5, 1), 0xFFFFFFu);  // beyond the source: unchanged
  EXPECT_EQ(dst.GetPixel(2, 2), 0xFFFFFFu);
  // Nothing to copy or nothing selected fails.
  DeviceContext none;
  EXPECT_FALSE(to.BitBlt(0, 0, 2, 2, none, 0, 0));
  EXPECT_FALSE(to.BitBlt(0, 0, 0, 2, from, 0, 0));
}

TEST(Blit, OverlappingCopyWithinOneBitmapReadsBeforeItWrites) {
  for (int shift : {1, -1}) {
    SCOPED_TRACE(shift);
    Bitmap bm(1, 6);
    for (int y = 0; y < 6; ++y) bm.SetPixel(0, y, y + 1);
    DeviceContext dc(&bm);
    dc.BitBlt(0, 1 + shift, 1, 4, dc, 0, 1);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(bm.GetPixel(0, 1 + shift + y), static_cast<COLORREF>(y + 2));
  }
}

// Copies of whole rows between bitmaps of one width are done in one piece;
// every shape of copy must still give the pixels a pixel-by-pixel copy gives.
TEST(Blit, CopiesOfWholeBitmapsAndRowsMatchAPixelByPixelCopy) {
  struct Case {
    const char* name;
    int srcW, srcH, dstW, dstH;
    int x, y, w, h, xs, ys;
    Rect excluded;
  } cases[] = {
      {"whole bitmap", 240, 268, 240, 268, 0, 0, 240, 268, 0, 0, {}},
      {"whole rows moved down, a band clipped out", 16, 10, 16, 12, 0, 3, 16, 10, 0, 0, {0, 5, 16, 7}},
      {"whole rows from the middle of the source", 16, 10, 16, 10, 0, 0, 16, 4, 0, 5, {}},
      {"target narrower than the source", 20, 10, 16, 10, 0, 0, 20, 10, 2, 0, {}},
      {"target wider than the source", 16, 10, 20, 10, 2, 1, 16, 10, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap src(c.srcW, c.srcH), dst(c.dstW, c.dstH);
    for (int y = 0; y < c.srcH; ++y)
      for (int x = 0; x < c.srcW; ++x) src.Row(y)[x] = static_cast<std::uint32_t>(y * 1000 + x + 1);
    for (int y = 0; y < c.dstH; ++y)
      for (int x = 0; x < c.dstW; ++x) dst.Row(y)[x] = 0xAB0000u + static_cast<std::uint32_t>(y * 100 + x);
    std::vector<std::uint32_t> expected(dst.Pixels(), dst.Pixels() + c.dstW * c.dstH);
    for (int ty = std::max(c.y, 0); ty < std::min(c.y + c.h, c.dstH); ++ty)
      for (int tx = std::max(c.x, 0); tx < std::min(c.x + c.w, c.dstW); ++tx) {
        const int sx = c.xs + tx - c.x, sy = c.ys + ty - c.y;
        if (c.excluded.Contains(Point{tx, ty}) || sx < 0 || sy < 0 || sx >= c.srcW || sy >= c.srcH) continue;
        expected[ty * c.dstW + tx] = src.Row(sy)[sx];
      }
    DeviceContext from(&src), to(&dst);
    if (!c.excluded.IsEmpty()) to.ExcludeClipRect(c.excluded);
    ASSERT_TRUE(to.BitBlt(c.x, c.y, c.w, c.h, from, c.xs, c.ys));
    int wrong = 0;
    for (int y = 0; y < c.dstH; ++y)
      for (int x = 0; x < c.dstW; ++x) wrong += dst.Row(y)[x] != expected[y * c.dstW + x];
    EXPECT_EQ(wrong, 0);
  }
}

TEST(Blit, StretchBltScalesAKnownPatternUpAndDown) {
  Bitmap src = Pattern();
  DeviceContext from(&src);
  // Doubling: each source pixel becomes a 2 x 2 block.
  Bitmap big(8, 4);
  DeviceContext to(&big);
  ASSERT_TRUE(to.StretchBlt(0, 0, 8, 4, from, 0, 0, 4, 2));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(big.GetPixel(x, y), src.GetPixel(x / 2, y / 2)) << x << "," << y;
  // Halving takes the pixel under each target pixel's centre.
  Bitmap small(2, 1);
  DeviceContext half(&small);
  ASSERT_TRUE(half.StretchBlt(0, 0, 2, 1, to, 0, 0, 8, 4));
  EXPECT_EQ(small.GetPixel(0, 0), src.GetPixel(1, 1));
  EXPECT_EQ(small.GetPixel(1, 0), src.GetPixel(3, 1));
  // Uneven factors cover the whole target with source pixels in order.
  Bitmap odd(7, 3);
  DeviceContext o(&odd);
  ASSERT_TRUE(o.StretchBlt(0, 0, 7, 3, from, 0, 0, 4, 2));
  EXPECT_EQ(odd.GetPixel(0, 0), src.GetPixel(0, 0));
  EXPECT_EQ(odd.GetPixel(6, 2), src.GetPixel(3, 1));
  for (int x = 1; x < 7; ++x) EXPECT_GE(odd.GetPixel(x, 0), odd.GetPixel(x - 1, 0));
  EXPECT_FALSE(o.StretchBlt(0, 0, 7, 3, from, 0, 0, 0, 2));
  EXPECT_FALSE(o.StretchBlt(0, 0, -7, 3, from, 0, 0, 4, 2));
}

TEST(Blit, StretchWithinOneBitmapReadsTheOriginalPixels) {
  // Doubling the left half over the whole bitmap, partly beyond its top.
  Bitmap bm = Pattern();
  Bitmap original = Pattern();
  DeviceContext dc(&bm);
  ASSERT_TRUE(dc.StretchBlt(0, 0, 4, 2, dc, 0, -1, 2, 2));
  // The top source row lies above the bitmap: the top target row keeps its
  // pixels; the bottom one takes source row 0, each pixel doubled.
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(bm.GetPixel(x, 0), original.GetPixel(x, 0));
    EXPECT_EQ(bm.GetPixel(x, 1), original.GetPixel(x / 2, 0));
  }
}

TEST(Blit, StretchedPictureFillsAWindowAtItsOrigin) {
  // The sign-in screen stretches its picture over the client area of a
  // window that sits at (3, 2) of the frame.
  Bitmap picture = Pattern();
  DeviceContext mem(&picture);
  Bitmap frame(20, 10);
  DeviceContext window(&frame);
  window.SetDeviceOrigin({3, 2});
  window.SetVisibleRegion(Region({3, 2, 15, 8}));
  ASSERT_TRUE(window.StretchBlt(0, 0, 12, 6, mem, 0, 0, 4, 2));
  EXPECT_EQ(frame.GetPixel(3, 2), picture.GetPixel(0, 0));
  EXPECT_EQ(frame.GetPixel(14, 7), picture.GetPixel(3, 1));
  EXPECT_EQ(CountPixels(frame, 0), 200 - 72);
}

}  // namespace
}  // namespace platform
