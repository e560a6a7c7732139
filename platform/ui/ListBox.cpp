/*
 * Implements the list box on top of an ItemList. The string methods edit the list, keep the
 * selection index sel_ and the first shown row top_ on the same rows, and then repaint. Clicks and
 * the up and down keys go through SelectByUser, which moves the selection, scrolls it into view
 * and tells the parent only when the selection really changes. VerticalInfo supplies the scroll
 * extent both for WM_VSCROLL and for laying out the bar at paint time.
 */
#include "platform/ui/ListBox.h"

#include <algorithm>

namespace platform::ui {

int ListBox::AddString(const WString& text) {
  int i = items_.Add(text, (Style() & LBS_SORT) != 0);
  // A row added at or above the selection pushes it down one: with sel_ 3, an insert at 2 leaves
  // the selected item at 4. A sel_ of -1 never meets this test.
  if (sel_ >= i) ++sel_;
  Invalidate();
  return i;
}

int ListBox::InsertString(int index, const WString& text) {
  int i = items_.Insert(index, text);
  if (i < 0) return LB_ERR;
  if (sel_ >= i) ++sel_;
  Invalidate();
  return i;
}

int ListBox::DeleteString(int index) {
  if (!items_.Delete(index)) return LB_ERR;
  if (sel_ == index) {
    sel_ = -1;
  } else if (sel_ > index) {
    --sel_;
  }
  // Keeps top_ a valid row index, or 0 once the list is empty.
  top_ = std::clamp(top_, 0, std::max(0, items_.Count() - 1));
  Invalidate();
  return items_.Count();
}

void ListBox::ResetContent() {
  items_.Clear();
  sel_ = -1;
  top_ = 0;
  Invalidate();
}

bool ListBox::SetItemData(int index, std::uintptr_t data) {
  if (!items_.Valid(index)) return false;
  items_.At(index).data = data;
  return true;
}

int ListBox::SetCurSel(int index) {
  if (index != -1 && !items_.Valid(index)) return LB_ERR;
  sel_ = index;
  if (index >= 0) EnsureVisible(index);
  Invalidate();
  return index;
}

void ListBox::SetTopIndex(int index) {
  top_ = std::clamp(index, 0, std::max(0, items_.Count() - 1));
  Invalidate();
}

int ListBox::ItemHeight() const {
  // A 12-pixel font is assumed when the font's height is not positive, so each row is at least 16
  // pixels tall.
  return (GetFont().height > 0 ? GetFont().height : 12) + 4;
}

int ListBox::ItemFromPoint(Point p) const {
  if (!ClientRect().Contains(p)) return -1;
  // Rows are ItemHeight apart from the client top: with height 16 and top_ 5, a y of 40 gives row
  // 5 + 40/16 = 7.
  int i = top_ + p.y / ItemHeight();
  return items_.Valid(i) ? i : -1;
}

void ListBox::EnsureVisible(int index) {
  // The page is at least one row, so a client area shorter than a row still scrolls to the index.
  int page = std::max(1, ClientRect().Height() / ItemHeight());
  if (index < top_) top_ = index;
  if (index >= top_ + page) top_ = index - page + 1;
}

void ListBox::SelectByUser(int index) {
  // A miss (-1) or a click on the row already selected does nothing, so neither sends
  // LBN_SELCHANGE.
  if (index < 0 || index == sel_) return;
  SetCurSel(index);
  if (Style() & LBS_NOTIFY) NotifyParent(LBN_SELCHANGE);
}

void ListBox::OnLButtonDown(Point p) {
  TakeFocus();
  SelectByUser(ItemFromPoint(p));
}

void ListBox::OnLButtonDblClk(Point p) {
  TakeFocus();
  int i = ItemFromPoint(p);
  SelectByUser(i);
  if (i >= 0 && (Style() & LBS_NOTIFY)) NotifyParent(LBN_DBLCLK);
}

bool ListBox::OnKeyDown(unsigned key) {
  if (items_.Count() == 0) return false;
  if (key == VK_DOWN) {
    // With no selection, sel_ + 1 is 0, so the down key selects the first row; the up key also
    // lands on row 0.
    SelectByUser(std::min(items_.Count() - 1, sel_ + 1));
    return true;
  }
  if (key == VK_UP) {
    SelectByUser(std::max(0, sel_ - 1));
    return true;
  }
  return false;
}

void ListBox::GetControlState(ControlState& state) const {
  state.hasItems = true;
  for (int i = 0; i < items_.Count(); ++i) state.items.push_back({items_.At(i).text});
  if (sel_ >= 0) state.selection.push_back(sel_);
  state.vscroll = VerticalInfo();
}

std::optional<ScrollInfo> ListBox::VerticalInfo() const {
  if (!(Style() & WS_VSCROLL)) return std::nullopt;
  return RowScrollInfo(top_, items_.Count(), ClientRect().Height(), ItemHeight());
}

LResult ListBox::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  if (msg == WM_VSCROLL) {
    if (auto info = VerticalInfo()) {
      // One row per line step and info->page rows per page step; the thumb position comes from the
      // high word of w.
      SetTopIndex(ScrollTarget(*info, LowWord(w), static_cast<int>(HighWord(w)), 1, info->page));
    }
    return 0;
  }
  if (msg == WM_PAINT) {
    // The bar runs inside the border.
    const Rect c = ClientRect();
    scrollBars_.Update({c.left + 1, c.top + 1, c.right - 1, c.bottom - 1}, std::nullopt, VerticalInfo());
  }
  return Window::WindowProc(msg, w, l);
}

}  // namespace platform::ui

#include "platform/ui/Painting.h"

namespace platform::ui {

void ListBox::Draw(DeviceContext& dc) {
  Rect r = ClientRect();
  dc.FillSolidRect(r, kWindowColor);
  dc.FrameRect(r, Brush(kShadowColor));
  dc.SetBkMode(BkMode::Transparent);
  int h = ItemHeight();
  // Rows start one pixel below the top border, and drawing stops at the first row that would start
  // past the client bottom.
  for (int i = top_, y = 1; i < items_.Count() && y < r.bottom; ++i, y += h) {
    Rect row{1, y, r.right - 1, y + h};
    if (i == sel_) dc.FillSolidRect(row, kHighlightColor);
    dc.SetTextColor(i == sel_ ? kHighlightTextColor : 0x000000);
    dc.DrawText(items_.At(i).text, Rect{row.left + 2, row.top, row.right - 2, row.bottom},
                DtLeft | DtVCenter | DtSingleLine);
  }
}

}  // namespace platform::ui
