/*
 * Implements the combo box and the pop-up list it opens. The box keeps the items and the selected
 * index sel_; the list window reads both through its owner reference and keeps only its own first
 * visible row, top. ShowDropDown creates the list below or above the box on the screen. Every way
 * of closing it (a chosen row, a cancel or Dismiss) goes through CloseList, which destroys the
 * list, applies the choice and notifies the parent. Calls that add or remove items keep sel_
 * pointing at the same item.
 */
#include "platform/ui/ComboBox.h"

#include <algorithm>

#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"

namespace platform::ui {

void ComboDropList::Dismiss() {
  // Closing without a choice sends CBN_SELENDCANCEL.
  owner_.CloseList(-1);
}

int ComboDropList::ItemFromPoint(Point p) const {
  if (!ClientRect().Contains(p)) return -1;
  // Rows are ItemHeight tall and counted from the first visible one: with top 3 and a height of
  // 16, a tap at y 40 lands on item 5.
  int i = top + p.y / owner_.ItemHeight();
  return owner_.Items().Valid(i) ? i : -1;
}

void ComboDropList::OnLButtonUp(Point p) {
  int i = ItemFromPoint(p);
  // A release below the last item leaves the list open.
  if (i >= 0) owner_.CloseList(i);
}

std::optional<ScrollInfo> ComboDropList::VerticalInfo() const {
  return RowScrollInfo(top, owner_.Items().Count(), ClientRect().Height(), owner_.ItemHeight());
}

LResult ComboDropList::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  if (msg == WM_VSCROLL) {
    if (auto info = VerticalInfo()) {
      // As with WM_VSCROLL, the low word of w holds the request and the high word the thumb
      // position; ScrollTarget turns them into the new top row.
      top = ScrollTarget(*info, LowWord(w), static_cast<int>(HighWord(w)), 1, info->page);
      Invalidate();
    }
    return 0;
  }
  if (msg == WM_PAINT) {
    const Rect c = ClientRect();
    // Before the base class paints, the scroll bars are placed inside the list's one-pixel frame.
    scrollBars_.Update({c.left + 1, c.top + 1, c.right - 1, c.bottom - 1}, std::nullopt, VerticalInfo());
  }
  return Popup::WindowProc(msg, w, l);
}

void ComboDropList::GetControlState(ControlState& state) const {
  state.vscroll = VerticalInfo();
}

ComboBox::ComboBox() = default;

ComboBox::~ComboBox() {
  // The list holds a reference back to this box, so it is destroyed first.
  drop_.reset();
}

void ComboBox::OnDestroy() {
  // Destroying the box window also destroys an open list.
  drop_.reset();
}

int ComboBox::AddString(const WString& text) {
  int i = items_.Add(text, (Style() & CBS_SORT) != 0);
  // An item added at or before the selection pushes the selected item down, so sel_ follows it:
  // with sel_ 2 and a sorted add landing at 1, sel_ becomes 3. A sel_ of -1 is never changed here.
  if (sel_ >= i) ++sel_;
  return i;
}

int ComboBox::InsertString(int index, const WString& text) {
  int i = items_.Insert(index, text);
  // A failed insert leaves sel_ unchanged.
  if (i < 0) return CB_ERR;
  if (sel_ >= i) ++sel_;
  return i;
}

int ComboBox::DeleteString(int index) {
  if (!items_.Delete(index)) return CB_ERR;
  // Deleting the selected item clears the selection. Only a drop-list also clears its shown text;
  // an editable box keeps what it shows.
  if (sel_ == index) {
    sel_ = -1;
    if (!IsEditable()) SetText(u"");
  } else if (sel_ > index) {
    --sel_;
  }
  // The count after the deletion is returned.
  return items_.Count();
}

void ComboBox::ResetContent() {
  items_.Clear();
  sel_ = -1;
  SetText(u"");
  // An open list repaints to show the empty content.
  if (drop_) drop_->Invalidate();
}

bool ComboBox::SetItemData(int index, std::uintptr_t data) {
  if (!items_.Valid(index)) return false;
  items_.At(index).data = data;
  return true;
}

int ComboBox::SetCurSel(int index) {
  // An index out of range clears the selection and reports CB_ERR; -1 clears it without an error.
  if (index != -1 && !items_.Valid(index)) {
    sel_ = -1;
    if (!IsEditable()) SetText(u"");
    return CB_ERR;
  }
  sel_ = index;
  // The shown text becomes the item's text, or empty for -1.
  SetText(index >= 0 ? items_.At(index).text : WString());
  return index;
}

Rect ComboBox::PlacementFor(const Rect& requested) {
  // The full requested height is kept so that ShowDropDown can make the list reach as far down as
  // the dialog asked.
  reach_ = requested.Height();
  if (Kind() == CBS_SIMPLE) return requested;
  const int line = ItemHeight() + 6;
  // Drop-down and drop-list boxes shrink to one line: with a font height of 12, ItemHeight is 16
  // and the box is 22 pixels tall, or less when less was asked for.
  return {requested.left, requested.top, requested.right, requested.top + std::min(requested.Height(), line)};
}

int ComboBox::ItemHeight() const {
  // A font height of zero or less counts as 12, and each row gets 4 pixels of padding.
  return (GetFont().height > 0 ? GetFont().height : 12) + 4;
}

void ComboBox::ShowDropDown(bool show) {
  // Asking for the state the box is already in does nothing.
  if (show == (drop_ != nullptr)) return;
  if (!show) {
    CloseList(-1);
    return;
  }
  NotifyParent(CBN_DROPDOWN);
  Rect s = ScreenRect();
  // As many rows as the rectangle asked for reaches below the box, six when
  // it reaches no further than the box.
  const int ih = ItemHeight();
  // Example: reach_ 100, a box 22 pixels high and rows 16 pixels high give (100 - 22 - 2) / 16 = 4
  // rows. With 10 items the list shows 4 rows, and with 2 items only 2. The 2 pixels are the
  // list's top and bottom frame.
  const int reachRows = (reach_ - s.Height() - 2) / ih;
  int rows = std::clamp(items_.Count(), 1, reachRows > 0 ? reachRows : 6);
  const Rect work = WorkArea();
  const int below = work.bottom - s.bottom, above = s.top - work.top;
  // The list goes down when it fits below, or when there is at least as much room below as above.
  // It is then cut to the rows that fit on that side, never fewer than one.
  const bool down = rows * ih + 2 <= below || below >= above;
  rows = std::clamp(((down ? below : above) - 2) / ih, 1, rows);
  const int h = rows * ih + 2;
  Rect r = down ? Rect{s.left, s.bottom, s.right, s.bottom + h} : Rect{s.left, s.top - h, s.right, s.top};
  drop_ = std::make_unique<ComboDropList>(*this);
  // The list has no parent window; it is owned by the box's top-level window and placed in screen
  // coordinates.
  drop_->Create(u"ComboLBox", u"", 0, r, nullptr, 0, TopLevel());
  // A selection beyond the last visible row scrolls the list so that it shows as the bottom row:
  // with 4 rows and sel_ 6, top becomes 3.
  if (sel_ >= rows) drop_->top = sel_ - rows + 1;
  drop_->Show(true);
  // Opening the list must not take the focus from the combo box.
  drop_->Open(nullptr);
  NotifyScreenChanged();
}

void ComboBox::CloseList(int chosen) {
  if (!drop_) return;
  // drop_ is emptied before the list is destroyed. GetDroppedState is then already false, and a
  // call back into CloseList during the destruction returns at the check above.
  auto list = std::move(drop_);
  list->Destroy();
  if (chosen >= 0) {
    // CBN_SELCHANGE goes out only when the pick differs from the selection; CBN_SELENDOK follows
    // in either case.
    bool changed = chosen != sel_;
    SetCurSel(chosen);
    if (changed) NotifyParent(CBN_SELCHANGE);
    NotifyParent(CBN_SELENDOK);
  } else {
    NotifyParent(CBN_SELENDCANCEL);
  }
  Invalidate();
}

void ComboBox::OnLButtonDown(Point p) {
  TakeFocus();
  // In an editable combo box only the arrow at the right opens the list.
  if (IsEditable() && p.x < ClientRect().Width() - kDropButtonWidth) return;
  ShowDropDown(!drop_);
}

bool ComboBox::OnKeyDown(unsigned key) {
  if (items_.Count() == 0 || (key != VK_DOWN && key != VK_UP)) return false;
  // Down stops at the last item and up at the first; with no selection, both keys select item 0.
  int next = key == VK_DOWN ? std::min(items_.Count() - 1, sel_ + 1) : std::max(0, sel_ - 1);
  if (next != sel_) {
    SetCurSel(next);
    NotifyParent(CBN_SELCHANGE);
  }
  // Up and down are consumed even at either end, when nothing changes.
  return true;
}

void ComboBox::OnChar(char16_t ch) {
  if (!IsEditable()) return;
  WString t = Text();
  // Backspace drops the last character; other control characters are ignored.
  if (ch == u'\b') {
    if (t.empty()) return;
    t.pop_back();
  } else if (ch >= 0x20) {
    t.push_back(ch);
  } else {
    return;
  }
  // Typed text no longer stands for an item, so the selection is cleared.
  sel_ = -1;
  SetText(t);
  NotifyParent(CBN_EDITCHANGE);
}

void ComboBox::OnKillFocus(WindowHandle) {
  // Losing the focus cancels an open list.
  if (drop_) CloseList(-1);
  NotifyParent(CBN_KILLFOCUS);
}

void ComboBox::GetControlState(ControlState& state) const {
  state.hasItems = true;
  for (int i = 0; i < items_.Count(); ++i) state.items.push_back({items_.At(i).text});
  // The selection lists the index only when an item is selected.
  if (sel_ >= 0) state.selection.push_back(sel_);
}

}  // namespace platform::ui

namespace platform::ui {

void ComboDropList::Draw(DeviceContext& dc) {
  Rect r = ClientRect();
  dc.FillSolidRect(r, kWindowColor);
  dc.FrameRect(r, Brush(0x000000));
  dc.SetBkMode(BkMode::Transparent);
  int h = owner_.ItemHeight();
  const ItemList& items = owner_.Items();
  // Drawing stops at the last item or at the list's bottom edge; rows start one pixel down, inside
  // the frame.
  for (int i = top, y = 1; i < items.Count() && y < r.bottom; ++i, y += h) {
    Rect row{1, y, r.right - 1, y + h};
    bool sel = i == owner_.GetCurSel();
    if (sel) dc.FillSolidRect(row, kHighlightColor);
    dc.SetTextColor(sel ? kHighlightTextColor : 0x000000);
    dc.DrawText(items.At(i).text, Rect{row.left + 2, row.top, row.right - 2, row.bottom},
                DtLeft | DtVCenter | DtSingleLine);
  }
}

void ComboBox::Draw(DeviceContext& dc) {
  Rect r = ClientRect();
  dc.FillSolidRect(r, IsEnabled() ? kWindowColor : kFaceColor);
  dc.FrameRect(r, Brush(kShadowColor));
  Rect arrow = DrawDropButton(dc, r);
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(IsEnabled() ? 0x000000 : kDisabledTextColor);
  const Rect highlight{r.left + 3, r.top, arrow.left - 2, r.bottom};
  // Only a drop-list shows its focus as a highlighted text field; editable kinds are left plain.
  if (GetFocus() == Handle() && !IsEditable()) {
    dc.FillSolidRect(highlight, kHighlightColor);
    dc.SetTextColor(kHighlightTextColor);
  }
  // As in the open list's rows, the text starts two pixels into its
  // highlight: a glyph that reaches left of its pen position ("1") keeps its
  // first column inside it.
  dc.DrawText(Text(), {highlight.left + 2, r.top, highlight.right, r.bottom}, DtLeft | DtVCenter | DtSingleLine);
}

}  // namespace platform::ui
