#include <gtest/gtest.h>

#include "platform/gfx/DeviceContext.h"
#include "tests/platform/gfx/PixelTestUtil.h"

namespace platform {
namespace {

using testing::CountPixels;
using testing::Picture;

constexpr COLORREF kWhite = 0xFFFFFF;

TEST(Region, SubtractAndAddKeepRectanglesDisjoint) {
  Region r({0, 0, 10, 10});
  r.Subtract({3, 3, 6, 6});  // a hole
  int area = 0;
  for (const Rect& a : r.Rects()) area += a.Width() * a.Height();
  EXPECT_EQ(area, 100 - 9);
  EXPECT_FALSE(r.Contains({4, 4}));
  EXPECT_TRUE(r.Contains({2, 4}));
  EXPECT_EQ(r.Bounds(), (Rect{0, 0, 10, 10}));
  r.Add({2, 2, 5, 5});  // overlaps the rest and part of the hole
  area = 0;
  for (const Rect& a : r.Rects()) area += a.Width() * a.Height();
  EXPECT_EQ(area, 100 - 9 + 4);
  for (std::size_t i = 0; i < r.Rects().size(); ++i)
    for (std::size_t j = i + 1; j < r.Rects().size(); ++j) EXPECT_TRUE(r.Rects()[i].Intersect(r.Rects()[j]).IsEmpty());
  r.Intersect({20, 20, 30, 30});
  EXPECT_TRUE(r.IsEmpty());
}

TEST(Clip, ExcludedHeaderIsNeverPaintedOver) {
  // A list excludes its header from the paint context, then fills its clip
  // box and draws across the whole client area.
  Bitmap bm(8, 6);
  DeviceContext dc(&bm);
  dc.ExcludeClipRect({0, 0, 8, 2});
  EXPECT_EQ(dc.GetClipBox(), (Rect{0, 2, 8, 6}));
  dc.FillSolidRect(dc.GetClipBox(), 0x0000FF);
  dc.SelectPen(Pen::Solid(1, kWhite));
  dc.MoveTo(0, 0);
  dc.LineTo(8, 6);
  dc.SetTextColor(kWhite);
  dc.TextOut(0, 0, u"代码名称");
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(bm.GetPixel(x, y), 0u) << x << "," << y;
  EXPECT_EQ(bm.GetPixel(7, 5), 0x0000FFu);
}

TEST(Clip, ExcludedHoleInTheMiddleAndIntersectNarrowFurther) {
  Bitmap bm(7, 5);
  DeviceContext dc(&bm);
  dc.ExcludeClipRect({2, 1, 5, 4});
  dc.FillSolidRect({0, 0, 7, 5}, kWhite);
  EXPECT_EQ(Picture(bm, kWhite), (std::vector<std::string>{
                                     "#######",
                                     "##...##",
                                     "##...##",
                                     "##...##",
                                     "#######",
                                 }));
  // The clip box is the bounding box even with a hole.
  EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 7, 5}));
  dc.IntersectClipRect({0, 0, 3, 5});
  EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 3, 5}));
  bm.Fill(0);
  dc.FillSolidRect({0, 0, 7, 5}, kWhite);
  EXPECT_EQ(CountPixels(bm, kWhite), 15 - 3);
  // Selecting no region undoes all of it.
  dc.SelectClipRgn(nullptr);
  EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 7, 5}));
  dc.FillSolidRect({0, 0, 7, 5}, kWhite);
  EXPECT_EQ(CountPixels(bm, kWhite), 35);
}

TEST(Clip, ChildWindowContextDrawsOnlyInItsVisiblePartAtItsOrigin) {
  // The window layer paints a child window at (4, 2) of the frame, with part
  // of it covered by a sibling.
  Bitmap frame(12, 8);
  DeviceContext dc(&frame);
  dc.SetDeviceOrigin({4, 2});
  Region visible({4, 2, 10, 7});
  visible.Subtract({8, 2, 10, 4});
  dc.SetVisibleRegion(visible);
  EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 6, 5}));

  dc.FillSolidRect({-10, -10, 100, 100}, kWhite);
  EXPECT_EQ(CountPixels(frame, kWhite), 6 * 5 - 4);
  EXPECT_EQ(frame.GetPixel(4, 2), kWhite);  // client (0, 0)
  EXPECT_EQ(dc.GetPixel(0, 0), kWhite);
  EXPECT_EQ(frame.GetPixel(9, 2), 0u);  // under the sibling

  // The program's own clipping stays inside the visible part, and a region
  // it selects is in client coordinates.
  frame.Fill(0);
  Region mine({3, 0, 20, 20});
  dc.SelectClipRgn(&mine);
  EXPECT_EQ(dc.GetClipBox(), (Rect{3, 0, 6, 5}));
  dc.FillSolidRect({0, 0, 100, 100}, kWhite);
  EXPECT_EQ(CountPixels(frame, kWhite), 3 * 5 - 4);
  dc.SelectClipRgn(nullptr);
  dc.IntersectClipRect({-5, -5, 1, 1});
  EXPECT_EQ(dc.GetClipBox(), (Rect{0, 0, 1, 1}));
}

}  // namespace
}  // namespace platform
