#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Input.h"
#include "platform/ui/Painting.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/Ui.h"
#include "screens/CColorListCtrl.h"
#include "screens/CMemoryDC.h"
#include "tests/screens/main/FreedBlockReuse.h"

namespace screens {
namespace {

using namespace platform::ui;
using platform::Rect;

class Host : public Window {
 public:
  Host() { Create(u"Host", u"", WS_VISIBLE, {0, 26, 240, 294}, nullptr, 0); }
};

// Records the changed cells it is asked to mark, in order.
class ColorListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(list.Create(WS_VISIBLE, {0, 0, 200, 150}, &host, 1022));
    list.SetBkColor(0x000000);
    list.InsertColumn(0, u"名称", LVCFMT_CENTER, 60);
    list.InsertColumn(1, u"最新", LVCFMT_CENTER, 70);
    list.InsertColumn(2, u"买价", LVCFMT_CENTER, 70);
    for (int i = 0; i < 3; ++i) {
      list.InsertItem(i, u"");
      for (int c = 0; c < 3; ++c) list.SetCellText(i, c, u"-", 0xFFFFFF);
    }
    list.CreateMemDC();
    list.Update();
  }
  // Paints a cell of the list green straight into the surface: no window
  // drew it, so the list does not know it is there.
  void MarkOnScreen(const Rect& cell) {
    platform::DeviceContext raw(SurfaceOf(host));
    raw.FillSolidRect(cell.Offset(list.WindowRect().left, list.WindowRect().top), 0x00FF00);
  }
  // The colour of the list's pixel at a client point, as the screen shows it.
  platform::COLORREF Pixel(int x, int y) {
    ClientDC dc(list);
    return dc.GetPixel(x, y);
  }
  Host host;
  CColorListCtrl list;
};

TEST_F(ColorListTest, OwnerDrawsAndRepaintsOnlyChangedText) {
  EXPECT_TRUE(list.Style() & LVS_OWNERDRAWFIXED);
  EXPECT_TRUE(list.UpdateRect().IsEmpty());
  // Same text, other colour: the colour is kept, nothing is repainted.
  EXPECT_TRUE(list.SetCellText(1, 1, u"-", 0x0000FF));
  EXPECT_EQ(list.CellColor(1, 1), 0x0000FFu);
  EXPECT_TRUE(list.UpdateRect().IsEmpty());
  // A cell written twice between paints shows its last text, in its colour.
  list.SetCellText(1, 1, u"100", 0x0000FF);
  list.SetCellText(0, 2, u"7", 0x78F050);
  list.SetCellText(1, 1, u"101", 0x0000FF);
  EXPECT_EQ(list.GetItemText(1, 1), u"101");
  EXPECT_FALSE(list.UpdateRect().IsEmpty());
  list.Update();
  EXPECT_TRUE(list.UpdateRect().IsEmpty());
  // Lit pixels of a cell by colour, and what a fresh drawing of the list
  // shows there.
  platform::Bitmap fresh(200, 150);
  platform::DeviceContext freshDc(&fresh);
  list.DrawContents(freshDc);
  auto lit = [&](int row, int column, platform::COLORREF color, bool shown) {
    Rect cell;
    EXPECT_TRUE(list.GetSubItemRect(row, column, LVIR_BOUNDS, cell));
    int n = 0;
    for (int y = cell.top; y < cell.bottom; ++y)
      for (int x = cell.left; x < cell.right; ++x) n += (shown ? Pixel(x, y) : fresh.GetPixel(x, y)) == color;
    return n;
  };
  EXPECT_GT(lit(1, 1, 0x0000FF, true), 0);
  EXPECT_EQ(lit(1, 1, 0x0000FF, true), lit(1, 1, 0x0000FF, false)) << "\"101\" as a fresh drawing shows it";
  EXPECT_GT(lit(0, 2, 0x78F050, true), 0);
  EXPECT_EQ(lit(0, 2, 0x78F050, true), lit(0, 2, 0x78F050, false));
  EXPECT_EQ(lit(1, 1, 0xFFFFFF, true), 0) << "the old \"-\" is gone";
  EXPECT_EQ(lit(1, 2, 0xFFFFFF, true), lit(1, 2, 0xFFFFFF, false)) << "the unchanged \"-\" beside it";
}

TEST_F(ColorListTest, CellsOutsideTheColourTableAreRefused) {
  const std::pair<int, int> outside[] = {{100, 0}, {0, 100}, {-1, 1}, {1, -1}, {5000, 5000}};
  for (auto [row, column] : outside) {
    EXPECT_FALSE(list.SetCellText(row, column, u"x", 0x0000FF)) << row << "/" << column;
    EXPECT_EQ(list.CellColor(row, column), 0u);
  }
  EXPECT_TRUE(list.UpdateRect().IsEmpty());
  EXPECT_EQ(list.CellColor(99, 99), 0u);
}

TEST_F(ColorListTest, PaintShowsCellColoursAndTheSelectedRowBackground) {
  list.SetCellText(0, 1, u"888888", 0x0000FF);
  list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.Update();
  Rect cell, selected;
  ASSERT_TRUE(list.GetSubItemRect(0, 1, LVIR_BOUNDS, cell));
  ASSERT_TRUE(list.GetSubItemRect(1, 2, LVIR_BOUNDS, selected));
  // Some pixel of the red text, none of it white; the rest of the row black.
  bool red = false;
  for (int y = cell.top; y < cell.bottom; ++y)
    for (int x = cell.left; x < cell.right; ++x) {
      auto p = Pixel(x, y);
      red = red || p == 0x0000FF;
      EXPECT_NE(p, 0xFFFFFFu);
    }
  EXPECT_TRUE(red);
  EXPECT_EQ(Pixel(cell.left + 1, cell.top + 1), 0x000000u);
  EXPECT_EQ(Pixel(selected.right - 2, selected.top + 1), CColorListCtrl::kSelectedColor);
}

// Columns wider than the list: the horizontal scroll bar shows along the
// bottom over the list's own picture, and a tap on its right arrow scrolls.
TEST_F(ColorListTest, WiderColumnsShowTheScrollBarsOverThePicture) {
  // As wide as its window, as the quote list is.
  list.Move({0, 0, 240, 150});
  list.InsertColumn(3, u"卖价", LVCFMT_CENTER, 70);
  list.InsertColumn(4, u"卖量", LVCFMT_CENTER, 70);
  for (int i = 3; i < 12; ++i) list.InsertItem(i, u"");
  const int t = kScrollBarThickness;
  // Inside the left arrow of the bottom bar and the up arrow of the right one.
  const platform::Point left{2, 150 - 3}, up{240 - t + 2, list.HeaderHeight() + 2};
  UpdateAllWindows();
  EXPECT_EQ(Pixel(left.x, left.y), kFaceColor);
  EXPECT_EQ(Pixel(up.x, up.y), kFaceColor);
  // A pushed value repaints its cell, not the bars over its row.
  list.SetCellText(7, 1, u"12345", 0x0000FF);
  list.SetCellText(1, 3, u"12345", 0x0000FF);
  UpdateAllWindows();
  EXPECT_EQ(Pixel(left.x, left.y), kFaceColor);
  EXPECT_EQ(Pixel(up.x, up.y), kFaceColor);
  ASSERT_TRUE(TapWindow(list, {240 - t - 3, 150 - 3}, false));  // the right arrow
  Message m;
  for (int i = 0; i < 100 && PeekMessage(m); ++i) TranslateAndDispatch(m);
  EXPECT_EQ(list.ScrollX(), 10);
}

TEST_F(ColorListTest, ResizeReplacesThePictureWithOneOfTheNewSize) {
  ASSERT_TRUE(list.HasMemDC());
  EXPECT_EQ(list.MemDC()->Area(), (Rect{0, 0, 200, 150}));
  list.Move({0, 0, 230, 100});
  EXPECT_EQ(list.MemDC()->Area(), (Rect{0, 0, 230, 100}));
  list.SetCellText(2, 2, u"55", 0x78F050);
  list.Invalidate();
  list.Update();
  Rect cell;
  ASSERT_TRUE(list.GetSubItemRect(0, 2, LVIR_BOUNDS, cell));
  EXPECT_EQ(Pixel(cell.right - 2, cell.bottom - 2), 0x000000u);
}

// Two turns of the screen between paints, away and back to the size drawn,
// make two pictures; the second may lie where the one drawn last lay, with
// its size and rows, yet it is blank: it is drawn whole, names and all. Only
// the picture's identity tells it from the one drawn, not its address nor
// its size. The freed picture's block is handed back on purpose: the plain
// allocator often does so, a sanitizer's quarantine never, and the test must
// not depend on which.
TEST_F(ColorListTest, TwoResizesBeforeAPaintShowTheWholeNewPicture) {
  for (int i = 3; i < 30; ++i) {
    list.InsertItem(i, u"");
    for (int c = 0; c < 3; ++c) list.SetCellText(i, c, c == 0 ? u"沪铜" : u"3012", 0xFFFFFF);
  }
  list.Invalidate();
  list.Update();
  const Rect drawnSize = list.ClientRect();
  ASSERT_EQ(drawnSize, (Rect{0, 0, 200, 150}));
  for (int turn = 0; turn < 4; ++turn) {
    SCOPED_TRACE(turn);
    {
      const CMemoryDC* drawnLast = list.MemDC();
      screenstest::FreedBlockReuse reuse(drawnLast, sizeof(CMemoryDC));
      list.Move({0, 0, 200, turn % 2 ? 100 : 240});
      list.Move(drawnSize);
      ASSERT_EQ(list.MemDC(), drawnLast) << "the new picture lies where the one drawn last lay";
      ASSERT_EQ(list.MemDC()->Area(), drawnSize) << "and is of the size drawn";
    }
    list.SetCellText(2, 1, turn % 2 ? u"3013" : u"3014", 0x0000FF);
    list.Update();
    platform::Bitmap fresh(drawnSize.Width(), drawnSize.Height());
    platform::DeviceContext freshDc(&fresh);
    list.DrawContents(freshDc);
    // The rows, not the scroll bars over them.
    auto underBars = [&](int x, int y) {
      for (const Window* bar : list.Children())
        if (bar->IsVisible() && bar->WindowRect().Contains({x, y})) return true;
      return false;
    };
    auto differing = [&](const std::function<platform::COLORREF(int, int)>& pixel) {
      int n = 0;
      for (int y = list.HeaderHeight(); y < drawnSize.bottom; ++y)
        for (int x = 0; x < drawnSize.right; ++x) n += !underBars(x, y) && pixel(x, y) != fresh.GetPixel(x, y);
      return n;
    };
    // The screen, and the kept picture, which a later whole copy shows
    // although this paint may have copied the changed cell alone.
    EXPECT_EQ(differing([&](int x, int y) { return Pixel(x, y); }), 0) << "on the screen";
    platform::Bitmap kept(drawnSize.Width(), drawnSize.Height());
    platform::DeviceContext keptDc(&kept);
    list.MemDC()->BlitTo(keptDc);
    EXPECT_EQ(differing([&](int x, int y) { return kept.GetPixel(x, y); }), 0) << "in the kept picture";
  }
}

// The list keeps its picture and redraws only cells that differ from it; the
// screen must still show, after every kind of change, exactly what drawing
// the whole list afresh shows.
TEST_F(ColorListTest, KeptPictureShowsWhatAFreshDrawingShows) {
  list.InsertColumn(3, u"卖价", LVCFMT_CENTER, 70);  // wider than the list: it can scroll
  list.Update();
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"texts of several rows",
       [&] {
         list.SetCellText(0, 1, u"3012.5", 0x0000FF);
         list.SetCellText(2, 2, u"88", 0x78F050);
         list.SetCellText(1, 0, u"沪铜", 0xFFFFFF);
       }},
      {"colour alone, then the row repainted",
       [&] {
         list.SetCellText(0, 2, u"-", 0x00FF00);
         list.SetCellText(0, 1, u"3013", 0x0000FF);
       }},
      // The main dialog paints its list at most every 30 ms, so two pushes
      // can come between paints: the first text is never shown, the second
      // replaces what the last paint drew.
      {"two pushes before a paint",
       [&] {
         list.SetCellText(0, 1, u"30125.5", 0x0000FF);
         list.SetCellText(2, 2, u"9", 0x78F050);
         list.SetCellText(0, 1, u"3", 0x00FF00);
         list.SetCellText(2, 2, u"-", 0x0000FF);
       }},
      {"selection", [&] { list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED); }},
      {"text in the selected row", [&] { list.SetCellText(1, 2, u"7", 0x78F050); }},
      {"scrolled sideways", [&] { list.Scroll(20, 0); }},
      {"selection moved", [&] { list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED); }},
      {"colour alone, then everything invalidated",
       [&] {
         list.SetCellText(2, 1, u"-", 0x0000FF);
         list.Invalidate();
       }},
      {"a family with a slanted face",
       [&] {
         platform::FontSpec font = list.GetFont();
         font.face = u"DejaVu Sans";
         list.SetFont(font);
       }},
      {"the slant alone",
       [&] {
         platform::FontSpec font = list.GetFont();
         font.italic = true;
         list.SetFont(font);
       }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    step();
    list.Update();
    platform::Bitmap fresh(200, 150);
    platform::DeviceContext dc(&fresh);
    list.DrawContents(dc);
    int differing = 0;
    for (int y = list.HeaderHeight(); y < 150; ++y)
      for (int x = 0; x < 200; ++x) differing += Pixel(x, y) != fresh.GetPixel(x, y);
    EXPECT_EQ(differing, 0);
  }
}

// A window in front of part of the list, painted red.
class Cover : public Window {
 public:
  std::optional<platform::COLORREF> EraseColor() const override { return 0x0000FF; }
};

TEST_F(ColorListTest, PushesCopyOnlyChangedCellsYetNeverLeaveAnotherWindowsPixels) {
  list.SetCellText(0, 0, u"沪铜", 0xFFFFFF);
  list.Invalidate();
  list.Update();
  // Compares the surface with a fresh drawing of the list. It reads the
  // surface straight, not through a context on the list: a context would
  // tell the list that something drew on its surface.
  auto matchesFresh = [&] {
    platform::Bitmap fresh(200, 150);
    platform::DeviceContext dc(&fresh);
    list.DrawContents(dc);
    platform::DeviceContext screen(SurfaceOf(host));
    const Rect at = list.WindowRect();
    int differing = 0;
    for (int y = list.HeaderHeight(); y < 150; ++y)
      for (int x = 0; x < 200; ++x) differing += screen.GetPixel(at.left + x, at.top + y) != fresh.GetPixel(x, y);
    return differing;
  };
  Rect unchanged, changed;
  ASSERT_TRUE(list.GetSubItemRect(2, 2, LVIR_BOUNDS, unchanged));
  ASSERT_TRUE(list.GetSubItemRect(2, 1, LVIR_BOUNDS, changed));

  // A mark put straight into the surface (no window drew it) over a cell
  // that does not change survives a push: the push copied only its cells.
  MarkOnScreen(unchanged);
  list.SetCellText(2, 1, u"3012", 0x0000FF);
  list.Update();
  EXPECT_EQ(Pixel(unchanged.left + 1, unchanged.top + 1), 0x00FF00u);
  EXPECT_NE(Pixel(changed.left + 1, changed.top + 1), 0x00FF00u);

  // Another window drew over the rows, then went away: the pushes after it
  // show the whole list again, not the other window's pixels.
  list.Invalidate();
  list.Update();
  ASSERT_EQ(matchesFresh(), 0);
  Cover cover;
  ASSERT_TRUE(cover.Create(u"Cover", u"", WS_VISIBLE, {20, 30, 120, 80}, &host, 7));
  cover.Update();
  list.SetCellText(1, 1, u"3013", 0x0000FF);  // a push while covered
  list.Update();
  EXPECT_NE(matchesFresh(), 0);  // the cover shows
  // Hiding a child repaints its parent; the list learns of the part it
  // uncovered from its own invalidation.
  cover.Show(false);
  const Rect uncovered = cover.WindowRect().Offset(-list.WindowRect().left, -list.WindowRect().top);
  list.Invalidate(&uncovered);
  list.SetCellText(0, 1, u"3014", 0x0000FF);
  list.Update();
  EXPECT_EQ(matchesFresh(), 0);
  list.SetCellText(2, 1, u"3015", 0x0000FF);
  list.Update();
  EXPECT_EQ(matchesFresh(), 0);
  // Back in step, though no paint since covered the whole list (a push
  // invalidates only its rows): pushes copy their cells alone again, even
  // within their row.
  Rect besideTheChange;
  ASSERT_TRUE(list.GetSubItemRect(1, 2, LVIR_BOUNDS, besideTheChange));
  MarkOnScreen(besideTheChange);
  list.SetCellText(1, 1, u"3016", 0x0000FF);
  list.Update();
  EXPECT_EQ(Pixel(besideTheChange.left + 1, besideTheChange.top + 1), 0x00FF00u);
}

// A push that changes a price redraws and copies what its old and new text
// cover, not the whole cell: a mark in the cell's corner, away from the
// text, survives, and the texts show what a fresh drawing shows.
TEST_F(ColorListTest, APriceChangeCopiesOnlyWhatItsOldAndNewTextCover) {
  Rect cell;
  ASSERT_TRUE(list.GetSubItemRect(2, 1, LVIR_BOUNDS, cell));
  // The surface is read and marked straight: a context on the list would
  // tell it that something else drew there, and it would copy everything.
  const Rect at = list.WindowRect();
  auto shown = [&](int x, int y) { return platform::DeviceContext(SurfaceOf(host)).GetPixel(at.left + x, at.top + y); };
  const std::pair<const char16_t*, platform::COLORREF> pushes[] = {
      {u"3012.5", 0x0000FF}, {u"3013", 0x0000FF}, {u"3014", 0x00FF00}, {u"88", 0x00FF00}, {u"30125.5", 0xFFFFFF}};
  list.SetCellText(2, 1, u"1", 0xFFFFFF);  // the cell's text becomes known
  list.Update();
  for (const auto& [text, color] : pushes) {
    SCOPED_TRACE(static_cast<int>(std::char_traits<char16_t>::length(text)));
    platform::DeviceContext(SurfaceOf(host)).SetPixel(at.left + cell.left, at.top + cell.top, 0x00FF00);
    list.SetCellText(2, 1, text, color);
    list.Update();
    EXPECT_EQ(shown(cell.left, cell.top), 0x00FF00u);
    platform::Bitmap fresh(200, 150);
    platform::DeviceContext dc(&fresh);
    list.DrawContents(dc);
    int differing = 0;
    for (int y = cell.top; y < cell.bottom; ++y)
      for (int x = cell.left; x < cell.right; ++x)
        if (x != cell.left || y != cell.top) differing += shown(x, y) != fresh.GetPixel(x, y);
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(ColorListTest, CellsCutByTheWindowEdgesStillCopyOnlyTheirVisiblePart) {
  // The third column is cut by the right edge, a fourth lies past it, and
  // the rows run past the bottom edge, as on the main list of a handheld.
  list.InsertColumn(3, u"卖价", LVCFMT_CENTER, 70);
  list.SetColumnWidth(0, 90);
  const int rows = list.GetCountPerPage() + 3;
  for (int i = 0; i < rows; ++i) {
    if (i >= list.GetItemCount()) list.InsertItem(i, u"");
    for (int c = 0; c < 4; ++c) list.SetCellText(i, c, u"-", 0xFFFFFF);
  }
  list.Invalidate();
  list.Update();
  const Rect client = list.ClientRect();
  Rect cut, pastRight, unchanged;
  int cutRow = list.GetTopIndex();
  while (cutRow < rows && list.GetSubItemRect(cutRow, 1, LVIR_BOUNDS, cut) && cut.bottom <= client.bottom) ++cutRow;
  ASSERT_LT(cutRow, rows);
  ASSERT_TRUE(list.GetSubItemRect(1, 2, LVIR_BOUNDS, pastRight));
  ASSERT_TRUE(list.GetSubItemRect(1, 1, LVIR_BOUNDS, unchanged));
  ASSERT_LT(cut.top, client.bottom);
  ASSERT_GT(cut.bottom, client.bottom);
  ASSERT_LT(pastRight.left, client.right);
  ASSERT_GT(pastRight.right, client.right);
  MarkOnScreen(unchanged);
  list.SetCellText(cutRow, 1, u"3012", 0x0000FF);
  list.SetCellText(1, 2, u"3013", 0x0000FF);
  list.Update();
  // Only the changed cells were copied: the mark over the unchanged one stays.
  EXPECT_EQ(Pixel(unchanged.left + 1, unchanged.top + 1), 0x00FF00u);
  // The visible parts of the changed cells show what a fresh drawing shows.
  platform::Bitmap fresh(client.Width(), client.Height());
  platform::DeviceContext dc(&fresh);
  list.DrawContents(dc);
  for (const Rect& cell : {cut.Intersect(client), pastRight.Intersect(client)}) {
    int differing = 0;
    for (int y = cell.top; y < cell.bottom; ++y)
      for (int x = cell.left; x < cell.right; ++x) {
        const bool underAScrollBar = std::any_of(list.Children().begin(), list.Children().end(), [&](const Window* c) {
          return c->IsVisible() && c->WindowRect().Contains({x, y});
        });
        if (!underAScrollBar) differing += Pixel(x, y) != fresh.GetPixel(x, y);
      }
    EXPECT_EQ(differing, 0) << cell.left << "," << cell.top;
  }
}

}  // namespace
}  // namespace screens
