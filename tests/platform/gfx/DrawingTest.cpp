#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/gfx/DeviceContext.h"
#include "tests/platform/gfx/PixelTestUtil.h"

namespace platform {
namespace {

using testing::CountPixels;
using testing::Picture;

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = 0x0000FF;
constexpr COLORREF kCyan = 0xFFFF00;

struct LineCase {
  const char* name;
  Point from, to;
};

TEST(Lines, LeaveOutTheirEndPixelInEveryDirection) {
  const LineCase cases[] = {
      {"right", {2, 5}, {9, 5}},    {"left", {9, 5}, {2, 5}},     {"down", {4, 1}, {4, 12}},
      {"up", {4, 12}, {4, 1}},      {"diagonal", {1, 1}, {9, 9}}, {"anti-diagonal", {9, 1}, {1, 9}},
      {"shallow", {0, 3}, {13, 7}}, {"steep", {6, 13}, {3, 0}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap bm(16, 16);
    DeviceContext dc(&bm);
    dc.SelectPen(Pen::Solid(1, kWhite));
    dc.MoveTo(c.from.x, c.from.y);
    dc.LineTo(c.to.x, c.to.y);
    EXPECT_EQ(bm.GetPixel(c.from.x, c.from.y), kWhite);
    EXPECT_EQ(bm.GetPixel(c.to.x, c.to.y), 0u);
    // One pixel per step along the longer axis, the end excluded.
    int steps = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
    EXPECT_EQ(CountPixels(bm, kWhite), steps);
    EXPECT_EQ(dc.GetCurrentPosition(), c.to);
  }
}

TEST(Lines, ClosedChainDrawsEachCornerOnceAndZeroLengthDrawsNothing) {
  Bitmap bm(6, 5);
  DeviceContext dc(&bm);
  dc.SelectPen(Pen::Solid(1, kWhite));
  dc.MoveTo(1, 1);
  dc.LineTo(1, 1);
  EXPECT_EQ(CountPixels(bm, kWhite), 0);
  const Point square[] = {{1, 1}, {4, 1}, {4, 3}, {1, 3}, {1, 1}};
  dc.Polyline(square);
  EXPECT_EQ(Picture(bm, kWhite), (std::vector<std::string>{
                                     "......",
                                     ".####.",
                                     ".#..#.",
                                     ".####.",
                                     "......",
                                 }));
  // Polyline neither uses nor moves the current position.
  EXPECT_EQ(dc.GetCurrentPosition(), (Point{1, 1}));
}

TEST(Lines, WidePenCoversBothSidesSoAFrameOnTheEdgesStaysVisible) {
  // The chart frames its picture with a 2-pixel pen along x = 0 and x = W:
  // both edges must show.
  Bitmap bm(8, 6);
  DeviceContext dc(&bm);
  dc.SelectPen(Pen::Solid(2, kWhite));
  const Point outline[] = {{0, 0}, {0, 6}, {8, 6}, {8, 0}, {0, 0}};
  dc.Polyline(outline);
  EXPECT_EQ(Picture(bm, kWhite), (std::vector<std::string>{
                                     "########",
                                     "#......#",
                                     "#......#",
                                     "#......#",
                                     "#......#",
                                     "########",
                                 }));
  // A diagonal wide line is as thick as a straight one.
  Bitmap diag(10, 10);
  DeviceContext d2(&diag);
  d2.SelectPen(Pen::Solid(2, kWhite));
  d2.MoveTo(2, 2);
  d2.LineTo(8, 8);
  EXPECT_EQ(diag.GetPixel(4, 3), kWhite);
  EXPECT_EQ(diag.GetPixel(3, 4), kWhite);
  EXPECT_EQ(diag.GetPixel(8, 8), 0u);
}

TEST(Lines, DashedPenPatternAndGapsFollowBackgroundMode) {
  ASSERT_EQ(kDashOn, 4);
  ASSERT_EQ(kDashOff, 4);
  Bitmap bm(20, 3);
  DeviceContext dc(&bm);
  dc.SelectPen(Pen::Dashed(kRed));
  dc.SetBkColor(kCyan);
  dc.SetBkMode(BkMode::Transparent);
  dc.MoveTo(0, 0);
  dc.LineTo(20, 0);
  // The pattern runs on across a corner and restarts at MoveTo.
  dc.MoveTo(0, 1);
  dc.LineTo(6, 1);
  dc.LineTo(14, 1);
  dc.SetBkMode(BkMode::Opaque);
  dc.MoveTo(0, 2);
  dc.LineTo(10, 2);
  auto rows = Picture(bm, kRed);
  EXPECT_EQ(rows[0], "####....####....####");
  EXPECT_EQ(rows[1], "####....####........");
  EXPECT_EQ(rows[2], "####????##..........");
  EXPECT_EQ(bm.GetPixel(5, 2), kCyan);

  // A dashed pen wider than one pixel draws solid.
  Bitmap wide(10, 4);
  DeviceContext dw(&wide);
  dw.SelectPen(Pen(PenStyle::Dash, 2, kRed));
  dw.MoveTo(0, 2);
  dw.LineTo(10, 2);
  EXPECT_EQ(CountPixels(wide, kRed), 20);
}

TEST(Lines, FarOutsideCoordinatesAreClippedWithoutWalkingThem) {
  // Values from a server can put chart points far off the picture; such a
  // line must draw its visible part and return at once.
  Bitmap bm(10, 10);
  DeviceContext dc(&bm);
  dc.SelectPen(Pen::Dashed(kWhite));
  dc.MoveTo(-2000000000, 5);
  dc.LineTo(2000000000, 5);
  dc.SelectPen(Pen::Solid(1, kWhite));
  dc.MoveTo(5, -2147483647);
  dc.LineTo(-5, 2147483647);
  dc.MoveTo(-1999999999, -2000000000);
  dc.LineTo(2000000001, 2000000000);
  EXPECT_GT(CountPixels(bm, kWhite), 10);
  EXPECT_EQ(bm.GetPixel(5, 5), kWhite);  // on the diagonal
}

// A polyline draws exactly the pixels of its segments drawn one by one, also
// where many points share a pixel column (drawn there as one span), with
// zero-length steps, turns back on itself, points outside the bitmap and a
// clip that cuts the columns.
TEST(Lines, PolylineDrawsTheSamePixelsAsItsSegmentsOneByOne) {
  std::srand(7);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<Point> points;
    int x = std::rand() % 8 - 4;
    const int n = 2 + std::rand() % 40;
    for (int i = 0; i < n; ++i) {
      if (std::rand() % 3 == 0) x += std::rand() % 3;  // mostly the same column
      const int y = round % 5 == 0 && i % 4 == 1 ? points.back().y : std::rand() % 40 - 5;
      points.push_back({x, y});
    }
    Bitmap whole(24, 32), bySegments(24, 32);
    DeviceContext a(&whole), b(&bySegments);
    for (DeviceContext* dc : {&a, &b}) {
      dc->SelectPen(Pen::Solid(1, kRed));
      if (round % 2) dc->IntersectClipRect({1, 3, 20, 25});
      if (round % 3 == 0) dc->ExcludeClipRect({8, 10, 12, 14});
    }
    a.Polyline(points);
    for (size_t i = 1; i < points.size(); ++i) {
      b.MoveTo(points[i - 1].x, points[i - 1].y);
      b.LineTo(points[i].x, points[i].y);
    }
    ASSERT_EQ(Picture(whole, kRed), Picture(bySegments, kRed));
  }
}

// A thin solid line that lies inside a rectangular clip is stepped without
// clip tests; it must cover the same pixels as the walk that tests each pixel
// (taken when the clip is two rectangles), for every slope and direction,
// with end points on the clip's last row and column.
TEST(Lines, InsideOneClipRectangleTheSamePixelsAsTheCheckedWalk) {
  const LineCase edges[] = {
      {"to the last column", {0, 4}, {23, 9}},     {"from the last row", {5, 19}, {0, 0}},
      {"corner to corner", {0, 0}, {23, 19}},      {"odd major, even minor", {1, 2}, {8, 6}},
      {"steep, one column over", {7, 1}, {8, 18}}, {"shallow, one row over", {2, 9}, {21, 10}},
      {"vertical up", {12, 19}, {12, 0}},          {"horizontal left", {23, 3}, {0, 3}},
  };
  std::vector<LineCase> cases(std::begin(edges), std::end(edges));
  std::srand(11);
  for (int i = 0; i < 300; ++i)
    cases.push_back({"random", {std::rand() % 24, std::rand() % 20}, {std::rand() % 24, std::rand() % 20}});
  Region split;  // the same 24 x 20 area as two rectangles
  split.Add({0, 0, 11, 20});
  split.Add({11, 0, 24, 20});
  for (const LineCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " " << c.from.x << "," << c.from.y << " to " << c.to.x << ","
                                      << c.to.y);
    Bitmap fast(24, 20), checked(24, 20);
    DeviceContext a(&fast), b(&checked);
    b.SelectClipRgn(&split);
    for (DeviceContext* dc : {&a, &b}) {
      dc->SelectPen(Pen::Solid(1, kRed));
      dc->MoveTo(c.from.x, c.from.y);
      dc->LineTo(c.to.x, c.to.y);
    }
    ASSERT_EQ(Picture(fast, kRed), Picture(checked, kRed));
  }
}

// PolylineTo is a chain of LineTo calls in one: the same pixels, the dash
// pattern running on from the current position, and the position ending on
// the last point, for every kind of pen.
TEST(Lines, PolylineToDrawsWhatItsLineToChainDraws) {
  const struct {
    const char* name;
    Pen pen;
    BkMode mode;
  } pens[] = {
      {"thin", Pen::Solid(1, kRed), BkMode::Transparent},
      {"wide", Pen::Solid(3, kRed), BkMode::Transparent},
      {"dashed", Pen::Dashed(kRed), BkMode::Opaque},
      {"null", Pen::Null(), BkMode::Transparent},
  };
  std::srand(5);
  for (const auto& p : pens) {
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(::testing::Message() << p.name << " round " << round);
      std::vector<Point> points;
      int x = std::rand() % 6 - 2;
      for (int i = 0, n = std::rand() % 12; i < n; ++i) {
        if (std::rand() % 2) x += std::rand() % 4;  // columns shared, as in a dense chart
        points.push_back({x, std::rand() % 36 - 4});
      }
      Bitmap chained(24, 30), whole(24, 30);
      DeviceContext a(&chained), b(&whole);
      for (DeviceContext* dc : {&a, &b}) {
        dc->SelectPen(p.pen);
        dc->SetBkMode(p.mode);
        dc->SetBkColor(kCyan);
        if (round % 2) dc->IntersectClipRect({2, 1, 21, 26});
        dc->MoveTo(3, 5);
        dc->LineTo(5, 7);  // the pattern is under way when the chain starts
      }
      for (const Point& pt : points) a.LineTo(pt.x, pt.y);
      b.PolylineTo(points);
      ASSERT_EQ(Picture(whole, kRed), Picture(chained, kRed));
      ASSERT_EQ(CountPixels(whole, kCyan), CountPixels(chained, kCyan));
      ASSERT_EQ(b.GetCurrentPosition(), a.GetCurrentPosition());
      // What follows continues the same pattern.
      a.LineTo(20, 20);
      b.LineTo(20, 20);
      ASSERT_EQ(Picture(whole, kRed), Picture(chained, kRed));
    }
  }
}

TEST(Shapes, RectangleFramesWithPenAndFillsWithBrush) {
  Bitmap bm(7, 6);
  DeviceContext dc(&bm);
  dc.SelectPen(Pen::Solid(1, kWhite));
  Brush oldBrush = dc.SelectBrush(Brush(kRed));
  EXPECT_EQ(oldBrush.Color(), 0xFFFFFFu);  // the default brush is white
  dc.Rectangle(1, 1, 6, 5);
  EXPECT_EQ(Picture(bm, kWhite),
            (std::vector<std::string>{".......", ".#####.", ".#???#.", ".#???#.", ".#####.", "......."}));
  EXPECT_EQ(bm.GetPixel(3, 2), kRed);

  // Reversed corners give the same rectangle; the null brush leaves the inside.
  bm.Fill(0);
  dc.SelectBrush(Brush::Null());
  dc.Rectangle(6, 5, 1, 1);
  EXPECT_EQ(CountPixels(bm, kWhite), 14);
  EXPECT_EQ(CountPixels(bm, kRed), 0);
}

TEST(Shapes, FillSolidRectFillsAndBecomesTheBackgroundColour) {
  Bitmap bm(6, 4);
  DeviceContext dc(&bm);
  dc.SetBkColor(kWhite);
  dc.FillSolidRect({1, 1, 4, 3}, kCyan);
  EXPECT_EQ(CountPixels(bm, kCyan), 6);
  EXPECT_EQ(bm.GetPixel(4, 1), 0u);
  // Text and dash gaps drawn afterwards sit on the same colour.
  EXPECT_EQ(dc.GetBkColor(), kCyan);
  dc.FillRect({0, 0, 6, 1}, Brush(kRed));
  dc.FrameRect({0, 0, 6, 4}, Brush(kWhite));
  EXPECT_EQ(bm.GetPixel(0, 0), kWhite);
  EXPECT_EQ(bm.GetPixel(2, 2), kCyan);
}

TEST(Selection, EverySelectReturnsWhatWasSelectedBefore) {
  Bitmap a(2, 2), b(3, 3);
  DeviceContext dc;
  EXPECT_EQ(dc.SelectBitmap(&a), nullptr);
  EXPECT_EQ(dc.SelectBitmap(&b), &a);
  Pen first = dc.SelectPen(Pen::Solid(2, kRed));
  EXPECT_EQ(first.Style(), PenStyle::Solid);
  EXPECT_EQ(first.Color(), 0u);
  Pen second = dc.SelectPen(first);
  EXPECT_EQ(second.Width(), 2);
  EXPECT_EQ(second.Color(), kRed);
  EXPECT_EQ(dc.SetTextColor(kRed), 0u);
  EXPECT_EQ(dc.SetTextColor(kWhite), kRed);
  EXPECT_EQ(dc.SetBkMode(BkMode::Transparent), BkMode::Opaque);
  Font f = Font::Create({u"Arial", 14, 400});
  Font before = dc.SelectFont(f);
  EXPECT_FALSE(before.IsValid());  // the default font
  EXPECT_EQ(dc.SelectFont(before), f);
}

TEST(Selection, ContextWithoutBitmapDrawsNothingAndDoesNotCrash) {
  DeviceContext dc;
  dc.MoveTo(0, 0);
  dc.LineTo(5, 5);
  dc.Rectangle(0, 0, 4, 4);
  dc.FillSolidRect({0, 0, 3, 3}, kRed);
  dc.TextOut(0, 0, u"行情");
  EXPECT_TRUE(dc.GetClipBox().IsEmpty());
  EXPECT_EQ(dc.GetPixel(0, 0), kInvalidColor);
  Bitmap empty(0, 0);
  dc.SelectBitmap(&empty);
  dc.LineTo(0, 0);
  dc.FillSolidRect({0, 0, 3, 3}, kRed);
  EXPECT_TRUE(dc.GetClipBox().IsEmpty());
}

}  // namespace
}  // namespace platform
