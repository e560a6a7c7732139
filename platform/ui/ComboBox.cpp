#include "platform/ui/ComboBox.h"

#include <algorithm>

#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"

namespace platform::ui {

void ComboDropList::Dismiss() {
  owner_.CloseList(-1);
}

int ComboDropList::ItemFromPoint(Point p) const {
  if (!ClientRect().Contains(p)) return -1;
  int i = top + p.y / owner_.ItemHeight();
  return owner_.Items().Valid(i) ? i : -1;
}

void ComboDropList::OnLButtonUp(Point p) {
  int i = ItemFromPoint(p);
  if (i >= 0) owner_.CloseList(i);
}

ComboBox::ComboBox() = default;

ComboBox::~ComboBox() {
  drop_.reset();
}

void ComboBox::OnDestroy() {
  drop_.reset();
}

int ComboBox::AddString(const WString& text) {
  int i = items_.Add(text, (Style() & CBS_SORT) != 0);
  if (sel_ >= i) ++sel_;
  return i;
}

int ComboBox::InsertString(int index, const WString& text) {
  int i = items_.Insert(index, text);
  if (i < 0) return CB_ERR;
  if (sel_ >= i) ++sel_;
  return i;
}

int ComboBox::DeleteString(int index) {
  if (!items_.Delete(index)) return CB_ERR;
  if (sel_ == index) {
    sel_ = -1;
    if (!IsEditable()) SetText(u"");
  } else if (sel_ > index) {
    --sel_;
  }
  return items_.Count();
}

void ComboBox::ResetContent() {
  items_.Clear();
  sel_ = -1;
  SetText(u"");
  if (drop_) drop_->Invalidate();
}

bool ComboBox::SetItemData(int index, std::uintptr_t data) {
  if (!items_.Valid(index)) return false;
  items_.At(index).data = data;
  return true;
}

int ComboBox::SetCurSel(int index) {
  if (index != -1 && !items_.Valid(index)) {
    sel_ = -1;
    if (!IsEditable()) SetText(u"");
    return CB_ERR;
  }
  sel_ = index;
  SetText(index >= 0 ? items_.At(index).text : WString());
  return index;
}

int ComboBox::ItemHeight() const {
  return (GetFont().height > 0 ? GetFont().height : 12) + 4;
}

void ComboBox::ShowDropDown(bool show) {
  if (show == (drop_ != nullptr)) return;
  if (!show) {
    CloseList(-1);
    return;
  }
  NotifyParent(CBN_DROPDOWN);
  Rect s = ScreenRect();
  int rows = std::clamp(items_.Count(), 1, 6);
  int h = rows * ItemHeight() + 2;
  Rect r{s.left, s.bottom, s.right, s.bottom + h};
  if (r.bottom > GetSystemMetrics(SM_CYSCREEN) - kMenuBarHeight) r = {s.left, s.top - h, s.right, s.top};
  drop_ = std::make_unique<ComboDropList>(*this);
  drop_->Create(u"ComboLBox", u"", 0, r, nullptr, 0, TopLevel());
  if (sel_ >= rows) drop_->top = sel_ - rows + 1;
  drop_->Show(true);
  // Opening the list must not take the focus from the combo box.
  drop_->Open(nullptr);
  NotifyScreenChanged();
}

void ComboBox::CloseList(int chosen) {
  if (!drop_) return;
  auto list = std::move(drop_);
  list->Destroy();
  if (chosen >= 0) {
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
  if (IsEditable() && p.x < ClientRect().Width() - 16) return;
  ShowDropDown(!drop_);
}

bool ComboBox::OnKeyDown(unsigned key) {
  if (items_.Count() == 0 || (key != VK_DOWN && key != VK_UP)) return false;
  int next = key == VK_DOWN ? std::min(items_.Count() - 1, sel_ + 1) : std::max(0, sel_ - 1);
  if (next != sel_) {
    SetCurSel(next);
    NotifyParent(CBN_SELCHANGE);
  }
  return true;
}

void ComboBox::OnChar(char16_t ch) {
  if (!IsEditable()) return;
  WString t = Text();
  if (ch == u'\b') {
    if (t.empty()) return;
    t.pop_back();
  } else if (ch >= 0x20) {
    t.push_back(ch);
  } else {
    return;
  }
  sel_ = -1;
  SetText(t);
  NotifyParent(CBN_EDITCHANGE);
}

void ComboBox::OnKillFocus(WindowHandle) {
  if (drop_) CloseList(-1);
  NotifyParent(CBN_KILLFOCUS);
}

void ComboBox::GetControlState(ControlState& state) const {
  state.hasItems = true;
  for (int i = 0; i < items_.Count(); ++i) state.items.push_back({items_.At(i).text});
  if (sel_ >= 0) state.selection.push_back(sel_);
}

}  // namespace platform::ui

#include "platform/ui/Painting.h"

namespace platform::ui {

void ComboDropList::Draw(DeviceContext& dc) {
  Rect r = ClientRect();
  dc.FillSolidRect(r, kWindowColor);
  dc.FrameRect(r, Brush(0x000000));
  dc.SetBkMode(BkMode::Transparent);
  int h = owner_.ItemHeight();
  const ItemList& items = owner_.Items();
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
  Rect arrow{r.right - 16, r.top + 1, r.right - 1, r.bottom - 1};
  dc.FillSolidRect(arrow, kFaceColor);
  int cx = (arrow.left + arrow.right) / 2, cy = (arrow.top + arrow.bottom) / 2;
  for (int i = 0; i < 4; ++i) dc.FillSolidRect({cx - 4 + i, cy - 2 + i, cx + 4 - i, cy - 1 + i}, 0x000000);
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(IsEnabled() ? 0x000000 : kDisabledTextColor);
  Rect t{r.left + 3, r.top, arrow.left - 2, r.bottom};
  if (GetFocus() == Handle() && !IsEditable()) {
    dc.FillSolidRect(t, kHighlightColor);
    dc.SetTextColor(kHighlightTextColor);
  }
  dc.DrawText(Text(), t, DtLeft | DtVCenter | DtSingleLine);
}

}  // namespace platform::ui
