#pragma once
// Scrolling a program's lists from outside, as a user does it: taps on the
// arrows and troughs of their scroll bars through the automation channel,
// read back from `tree` (hscroll/vscroll) and from pictures of the window.
// App is a test's program driver with Ask(request) answering parsed JSON.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "tests/platform/automation/TestJson.h"
#include "tests/platform/gfx/PngReader.h"

namespace scrolltaps {

// A scroll bar's thickness, and the length of each of its arrows.
inline constexpr int kBar = 11;

inline std::string HandleOf(const testjson::Value& node) {
  return std::to_string(static_cast<long long>(node["handle"].n));
}

struct Extent {
  bool shown = false;
  int pos = 0, page = 0, max = 0;
  bool AtEnd() const { return pos + page >= max; }
};

inline Extent ExtentOf(const testjson::Value& node, bool vertical) {
  const testjson::Value& s = node[vertical ? "vscroll" : "hscroll"];
  if (s["max"].kind == testjson::Value::Null) return {};
  return {true, s["pos"].Int(), s["page"].Int(), s["max"].Int()};
}

inline platform::Rect RectOf(const testjson::Value& node) {
  const auto& r = node["rect"];
  return {r[0].Int(), r[1].Int(), r[2].Int(), r[3].Int()};
}

// The shown scroll bar of that direction among the window's children (a
// null value when there is none).
inline testjson::Value BarOf(const testjson::Value& window, bool vertical) {
  for (const auto& c : window["children"].a) {
    const platform::Rect r = RectOf(c);
    if (c["class"].s == "ScrollBar" && c["visible"].b && (r.Height() > r.Width()) == vertical) return c;
  }
  return {};
}

template <class App>
testjson::Value Tree(App& app, const std::string& handle) {
  app.Ask("idle");
  return app.Ask("tree " + handle)["window"];
}

// A tap on the bar of `window` near its far end (right or bottom): on the
// arrow, or on the trough just before it (a page on, while the thumb has
// not reached the end). False when the window shows no such bar.
template <class App>
bool TapTowardsEnd(App& app, const std::string& window, bool vertical, bool arrow) {
  const testjson::Value bar = BarOf(Tree(app, window), vertical);
  if (bar["handle"].kind == testjson::Value::Null) return false;
  const platform::Rect r = RectOf(bar);
  const int length = vertical ? r.Height() : r.Width(), across = (vertical ? r.Width() : r.Height()) / 2;
  const int along = arrow ? length - 3 : length - kBar - 1;
  const std::string at = vertical ? std::to_string(across) + " " + std::to_string(along)
                                  : std::to_string(along) + " " + std::to_string(across);
  return app.Ask("tap " + HandleOf(bar) + " " + at)["ok"].b && app.Ask("idle")["ok"].b;
}

// The window as it shows, through a PNG file at `path`.
template <class App>
bool Shot(App& app, const std::string& window, const std::string& path, platform::Bitmap& out) {
  if (!app.Ask("shot " + window + " " + path)["ok"].b) return false;
  std::ifstream in(path, std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return platform::testing::ReadPng(png, out);
}

// A list view wider than its window, at its start: a tap on the right
// arrow moves the header and the rows left by the distance the position
// moved, and taps on the trough then reach the last column. `shots` names
// the pictures taken before and at the end (a path without ".png").
template <class App>
void ExpectScrollsSideways(App& app, const std::string& list, const std::string& shots) {
  const testjson::Value tree = Tree(app, list);
  const Extent start = ExtentOf(tree, false);
  ASSERT_TRUE(start.shown) << "no horizontal scroll bar";
  EXPECT_EQ(start.pos, 0);
  ASSERT_GT(start.max, start.page);
  platform::Bitmap before, after;
  ASSERT_TRUE(Shot(app, list, shots + "-start.png", before));

  ASSERT_TRUE(TapTowardsEnd(app, list, false, true));
  const Extent moved = ExtentOf(Tree(app, list), false);
  const int d = moved.pos - start.pos;
  ASSERT_GT(d, 0) << "the right arrow moved nothing";
  ASSERT_TRUE(Shot(app, list, shots + "-arrow.png", after));
  // What showed d pixels to the right now shows at the left, from the
  // header down to the horizontal bar and left of a vertical one.
  const platform::Rect hbar = RectOf(BarOf(tree, false));
  const testjson::Value vbar = BarOf(tree, true);
  const int right = vbar["handle"].kind == testjson::Value::Null ? before.Width() - 1 : RectOf(vbar).left;
  int headerBottom = 0;
  for (const auto& c : tree["children"].a)
    if (c["class"].s == "Header") headerBottom = RectOf(c).bottom;
  ASSERT_GT(headerBottom, 0) << "no header";
  int shifted = 0, changed = 0, headerChanged = 0;
  for (int y = 1; y < hbar.top; ++y)
    for (int x = 1; x + d < right; ++x) {
      shifted += after.GetPixel(x, y) != before.GetPixel(x + d, y);
      changed += after.GetPixel(x, y) != before.GetPixel(x, y);
      headerChanged += y < headerBottom && after.GetPixel(x, y) != before.GetPixel(x, y);
    }
  EXPECT_EQ(shifted, 0) << "pixels that did not move with the position";
  EXPECT_GT(headerChanged, 0) << "the header stayed where it was";
  EXPECT_GT(changed, headerChanged) << "the rows stayed where they were";

  Extent now = moved;
  for (int tap = 0; tap < 50 && !now.AtEnd(); ++tap) {
    ASSERT_TRUE(TapTowardsEnd(app, list, false, false));
    const Extent next = ExtentOf(Tree(app, list), false);
    ASSERT_GT(next.pos, now.pos) << "a tap on the trough moved nothing";
    now = next;
  }
  EXPECT_EQ(now.pos, now.max - now.page) << "the last column was never reached";
  ASSERT_TRUE(Shot(app, list, shots + "-end.png", after));
}

}  // namespace scrolltaps
