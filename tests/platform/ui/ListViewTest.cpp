#include <gtest/gtest.h>

#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Input.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Painting.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/Ui.h"

namespace platform::ui {
namespace {

// A list drawn by its owner: records the rows it was asked to draw and fills
// each cell's rectangle with a colour of its own, as the quote list does.
class OwnerList : public ListView {
 public:
  struct Drawn {
    int item;
    Rect rect;
    unsigned state;
  };
  std::vector<Drawn> drawn;
  void DrawItem(const DrawItemInfo& info) override {
    drawn.push_back({info.item, info.rect, info.state});
    if (info.state & LVIS_SELECTED) info.dc->FillSolidRect(info.rect, 0xFF7878);
    Rect label;
    GetItemRect(info.item, label, LVIR_LABEL);
    info.dc->FillSolidRect({label.left, label.top, label.left + 4, label.bottom}, 0x0000FF);
  }
};

class Host : public Window {
 public:
  std::vector<ItemActivate> activations;
  Host() { Create(u"Host", u"", WS_VISIBLE, {0, 26, 240, 294}, nullptr, 0); }

 protected:
  LResult WindowProc(std::uint32_t msg, WParam w, LParam l) override {
    if (msg == WM_NOTIFY) {
      const auto* n = reinterpret_cast<const NotifyHeader*>(l);
      if (n->code == NM_CLICK || n->code == NM_DBLCLK) activations.push_back(*reinterpret_cast<const ItemActivate*>(l));
    }
    return Window::WindowProc(msg, w, l);
  }
};

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list.Create(LVS_OWNERDRAWFIXED | WS_VISIBLE, {0, 0, 150, 120}, &host, 1022);
    list.InsertColumn(0, u"名称", LVCFMT_LEFT, 80);
    list.InsertColumn(1, u"买价", LVCFMT_RIGHT, 60);
    list.InsertColumn(2, u"卖价", LVCFMT_RIGHT, 60);
    for (int i = 0; i < 10; ++i) {
      list.InsertItem(i, u"row");
      list.SetItemText(i, 1, u"1");
      list.SetItemText(i, 2, u"2");
    }
    header = list.HeaderHeight();
    row = list.RowHeight();
  }
  Host host;
  OwnerList list;
  int header = 0;
  int row = 0;
};

TEST_F(ListViewTest, ItemAndSubItemRectanglesFollowColumnsAndScrolling) {
  ASSERT_GT(row, 0);
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemCount(), 3);
  EXPECT_EQ(list.GetHeaderCtrl()->WindowRect().Height(), header);
  struct Case {
    int item, sub, code;
    int scroll;
    Rect expected;
  };
  const int y1 = header + row;
  const Case cases[] = {
      {1, 0, LVIR_BOUNDS, 0, {0, y1, 200, y1 + row}},   // the whole row
      {1, 0, LVIR_LABEL, 0, {0, y1, 80, y1 + row}},     // the first column
      {1, 1, LVIR_BOUNDS, 0, {80, y1, 140, y1 + row}},  // a sub-item's cell
      {1, 2, LVIR_BOUNDS, 0, {140, y1, 200, y1 + row}},
      {1, 2, LVIR_BOUNDS, 30, {110, y1, 170, y1 + row}},
      // Scrolling stops at the last column's end, beside the vertical bar
      // the ten rows need.
      {1, 0, LVIR_LABEL, 999, {-61, y1, 19, y1 + row}},
  };
  for (const auto& c : cases) {
    list.Scroll(-10000, 0);
    list.Scroll(c.scroll, 0);
    Rect r;
    ASSERT_TRUE(c.sub == 0 ? list.GetItemRect(c.item, r, c.code) : list.GetSubItemRect(c.item, c.sub, c.code, r));
    EXPECT_EQ(r, c.expected) << c.item << "/" << c.sub << " scroll " << c.scroll;
  }
  Rect r;
  EXPECT_FALSE(list.GetItemRect(10, r, LVIR_BOUNDS));
  EXPECT_FALSE(list.GetSubItemRect(0, 3, LVIR_BOUNDS, r));
  // The header scrolls with the list.
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemRect(0).left, -61);
}

// The scroll bars are windows of their own inside the list: the thumb follows
// the stylus while it is down, wherever it moves, and the list and its
// header follow the thumb.
TEST_F(ListViewTest, DraggingAThumbScrollsTheListAndItsHeader) {
  UpdateAllWindows();
  ScrollBar* horizontal = nullptr;
  ScrollBar* vertical = nullptr;
  for (Window* c : list.Children()) {
    if (auto* bar = dynamic_cast<ScrollBar*>(c)) (bar->IsVertical() ? vertical : horizontal) = bar;
  }
  ASSERT_NE(horizontal, nullptr);
  ASSERT_NE(vertical, nullptr);
  ASSERT_TRUE(horizontal->IsVisible() && vertical->IsVisible());
  // Along the bottom below the rows, left of the vertical bar; that one from
  // below the header down to the horizontal bar.
  const int t = kScrollBarThickness;
  EXPECT_EQ(horizontal->WindowRect(), (Rect{0, 120 - t, 150 - t, 120}));
  EXPECT_EQ(vertical->WindowRect(), (Rect{150 - t, header, 150, 120 - t}));

  auto pump = [] {
    Message m;
    for (int i = 0; i < 1000 && PeekMessage(m); ++i) TranslateAndDispatch(m);
    UpdateAllWindows();
  };
  struct Drag {
    ScrollBar* bar;
    int by;  // pixels along the bar, past its end to show the capture
  };
  for (const Drag& d : {Drag{horizontal, 400}, Drag{vertical, 400}, Drag{horizontal, -400}}) {
    const Rect thumb = d.bar->ThumbRect();
    const Point from = d.bar->ClientToScreen({(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2});
    const Point to = d.bar->IsVertical() ? Point{from.x + 30, from.y + d.by} : Point{from.x + d.by, from.y + 30};
    ASSERT_TRUE(StylusDown(from));
    pump();
    ASSERT_TRUE(StylusMove(to));
    pump();
    ASSERT_TRUE(StylusUp(to));
    pump();
  }
  // Right to the end and back: the rows went to their last page and stayed.
  EXPECT_EQ(list.ScrollX(), 0);
  EXPECT_EQ(list.GetTopIndex(), 10 - list.GetCountPerPage());
  EXPECT_EQ(vertical->Info().pos, list.GetTopIndex());
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemRect(0).left, 0);
  // A drag half way: the header's first column moved with the list.
  const Rect thumb = horizontal->ThumbRect();
  const Point from = horizontal->ClientToScreen({thumb.left + 2, 5});
  ASSERT_TRUE(StylusDown(from));
  pump();
  ASSERT_TRUE(StylusMove({from.x + 20, from.y}));
  pump();
  EXPECT_GT(list.ScrollX(), 0);
  EXPECT_LT(list.ScrollX(), 61);
  EXPECT_EQ(list.GetHeaderCtrl()->GetItemRect(0).left, -list.ScrollX());
  ASSERT_TRUE(StylusUp({from.x + 20, from.y}));
  pump();
  EXPECT_EQ(horizontal->Info().pos, list.ScrollX());
}

// A new font makes the header taller: the vertical bar moves below it at
// once. Left to the list's next paint, the old bar would stand over the
// header until then, and which of the two shows would depend on the order
// in which they paint (a desktop window paints at other moments than
// headless).
TEST_F(ListViewTest, ANewFontMovesTheVerticalBarBelowTheTallerHeaderAtOnce) {
  UpdateAllWindows();  // the bars come with the first paint
  const auto verticalBar = [&]() -> Window* {
    for (Window* c : list.Children())
      if (c->ClassName() == u"ScrollBar" && c->IsVisible() && c->WindowRect().Height() > c->WindowRect().Width())
        return c;
    return nullptr;
  };
  ASSERT_NE(verticalBar(), nullptr);
  EXPECT_EQ(verticalBar()->WindowRect().top, header);
  FontSpec bigger;
  bigger.height = 20;
  list.SetFont(bigger);
  ASSERT_GT(list.HeaderHeight(), header);
  ASSERT_NE(verticalBar(), nullptr);
  EXPECT_EQ(verticalBar()->WindowRect().top, list.HeaderHeight());
}

TEST_F(ListViewTest, TapsSelectAndReportItemAndSubItem) {
  host.activations.clear();
  // Second row, third column; then a double tap on the first row's name; then below the rows.
  TapWindow(list, {150 - 5, header + row + 2}, false);
  TapWindow(list, {5, header + 2}, true);
  TapWindow(list, {5, 118}, false);
  Message m;
  while (PeekMessage(m)) TranslateAndDispatch(m);
  ASSERT_EQ(host.activations.size(), 4u);  // click, click and double click of the double tap, click
  EXPECT_EQ(host.activations[0].header.code, NM_CLICK);
  EXPECT_EQ(host.activations[0].item, 1);
  EXPECT_EQ(host.activations[0].subItem, 2);
  EXPECT_EQ(host.activations[2].header.code, NM_DBLCLK);
  EXPECT_EQ(host.activations[2].item, 0);
  EXPECT_EQ(host.activations[2].subItem, 0);
  EXPECT_EQ(host.activations[3].item, (118 - header) / row);
  const int last = (118 - header) / row;
  EXPECT_EQ(list.GetSelectionMark(), last);
  EXPECT_EQ(list.GetItemState(last, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED | LVIS_FOCUSED), 0u);
  // Right of the last column hits no item unless the whole row selects.
  list.Scroll(-1000, -1000);
  int sub = 0;
  list.SetColumnWidth(2, 4);
  EXPECT_EQ(list.HitTest({145, header + 2}, &sub), -1);
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  EXPECT_EQ(list.HitTest({145, header + 2}, &sub), 0);
  EXPECT_EQ(sub, -1);
}

TEST_F(ListViewTest, OwnerDrawsVisibleRowsIntoASuppliedContext) {
  list.SetBkColor(0x000000);
  list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  Bitmap picture(150, 120);
  DeviceContext dc(&picture);
  list.DrawContents(dc);
  // The 200 pixels of columns need the horizontal bar, which takes the bottom.
  int visible = (120 - header - kScrollBarThickness) / row + 1;
  ASSERT_EQ(static_cast<int>(list.drawn.size()), std::min(10, visible));
  EXPECT_EQ(list.drawn[2].state, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(list.drawn[1].state, 0u);
  EXPECT_EQ(list.drawn[2].rect, (Rect{0, header + 2 * row, 200, header + 3 * row}));
  // Selected row in the owner's colour, others on the list's background.
  EXPECT_EQ(picture.GetPixel(100, header + 2 * row + 3), 0xFF7878u);
  EXPECT_EQ(picture.GetPixel(100, header + row + 3), 0x000000u);
  EXPECT_EQ(picture.GetPixel(1, header + row + 3), 0x0000FFu);
}

TEST(ListViewDefault, PaintsSelectionAndTextWithoutAnOwner) {
  Host host;
  ListView list;
  list.Create(WS_VISIBLE, {0, 0, 150, 100}, &host, 1);
  list.InsertColumn(0, u"A", LVCFMT_LEFT, 70);
  list.InsertColumn(1, u"B", LVCFMT_LEFT, 70);
  list.InsertItem(0, u"x");
  list.InsertItem(1, u"y");
  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  Bitmap off(150, 100);
  DeviceContext dc(&off);
  list.DrawContents(dc);
  int y = list.HeaderHeight() + list.RowHeight() + 1;
  // Without full-row select only the first column is highlighted.
  EXPECT_EQ(off.GetPixel(68, y), kHighlightColor);
  EXPECT_EQ(off.GetPixel(100, y), kWindowColor);
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  list.DrawContents(dc);
  EXPECT_EQ(off.GetPixel(100, y), kHighlightColor);
  // Deleting rows keeps the selection mark on its row.
  list.SetSelectionMark(1);
  list.DeleteItem(0);
  EXPECT_EQ(list.GetSelectionMark(), 0);
  EXPECT_EQ(list.GetItemText(0, 0), u"y");
}

}  // namespace
}  // namespace platform::ui
