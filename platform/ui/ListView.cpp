/*
 * Implements the report-mode list view and the header child that draws its column titles. A column
 * holds a title, an alignment and a width; an item holds one text per sub-item, a state word and a
 * user value, and a row may have fewer texts than there are columns. Every state change goes
 * through ChangeState, which marks the row for repainting and sends LVN_ITEMCHANGED; taps and
 * arrow keys reach it through SelectOnly. top_ (the first shown row) and scrollX_ (the pixels
 * scrolled sideways) enter every rectangle and every hit test, so painting and hit testing agree.
 */
#include "platform/ui/ListView.h"

#include <algorithm>

#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Painting.h"

namespace platform::ui {

int HeaderCtrl::GetItemCount() const {
  return list_.GetColumnCount();
}

// Column edges are running sums of the widths, shifted by the list's ScrollX so the header follows
// the rows sideways: widths 60 and 80 with ScrollX 30 put column 1 at 30 to 110.
Rect HeaderCtrl::GetItemRect(int index) const {
  if (index < 0 || index >= list_.GetColumnCount()) return {};
  int left = 0;
  for (int i = 0; i < index; ++i) left += list_.GetColumnWidth(i);
  left -= list_.ScrollX();
  return {left, 0, left + list_.GetColumnWidth(index), ClientRect().Height()};
}

void HeaderCtrl::Draw(DeviceContext& dc) {
  Rect client = ClientRect();
  dc.FillSolidRect(client, kFaceColor);
  dc.SelectFont(RealizeFont(GetFont()));
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(0x000000);
  for (int i = 0; i < GetItemCount(); ++i) {
    Rect r = GetItemRect(i);
    dc.FrameRect(r, Brush(kShadowColor));
    Rect t{r.left + 2, r.top, r.right - 2, r.bottom};
    dc.DrawText(list_.GetColumnText(i), t, DtCenter | DtVCenter | DtSingleLine);
  }
}

ListView::ListView() = default;
ListView::~ListView() {
  header_.reset();
}

void ListView::OnCreate() {
  if (Style() & LVS_NOCOLUMNHEADER) return;
  header_ = std::make_unique<HeaderCtrl>(*this);
  // The header is placed as a child across the top at the header height; PlaceHeader refits it on
  // each size and font change.
  header_->Window::Create(u"Header", u"", WS_VISIBLE, {0, 0, WindowRect().Width(), HeaderHeight()}, this, 0);
}

int ListView::HeaderHeight() const {
  if (Style() & LVS_NOCOLUMNHEADER) return 0;
  // A 12-pixel font is assumed when the font's height is not positive; the header is two pixels
  // taller than a row.
  return (GetFont().height > 0 ? GetFont().height : 12) + 6;
}

int ListView::RowHeight() const {
  return (GetFont().height > 0 ? GetFont().height : 12) + 4;
}

void ListView::PlaceHeader() {
  if (header_) header_->Move({0, 0, ClientRect().Width(), HeaderHeight()});
}

void ListView::OnSize(WParam, int, int) {
  PlaceHeader();
}

LResult ListView::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  if (msg == WM_SETFONT) {
    PlaceHeader();
    if (header_) header_->SetFont(GetFont());
    // The rows start below the header's new height: the scroll bars move
    // now, not at whichever paint comes first (what covers what would then
    // depend on the order of the paints).
    UpdateScrollBars();
  } else if (msg == WM_HSCROLL || msg == WM_VSCROLL) {
    // Scroll messages are handled here in full and do not reach the base procedure.
    return OnScrollMessage(msg == WM_VSCROLL, w);
  } else if (msg == WM_PAINT) {
    UpdateScrollBars();
  }
  return Window::WindowProc(msg, w, l);
}

int ListView::InsertColumn(int index, const WString& text, int format, int width) {
  if (index < 0 || index > GetColumnCount()) index = GetColumnCount();
  columns_.insert(columns_.begin() + index, Column{text, format, std::max(0, width)});
  // Rows whose texts reach the new column get an empty cell there, so later sub-items stay under
  // their columns: texts {a,b,c} with a column inserted at 1 become {a,"",b,c}. Shorter rows need
  // nothing.
  for (auto& it : items_) {
    if (static_cast<int>(it.texts.size()) > index) it.texts.insert(it.texts.begin() + index, WString());
  }
  Invalidate();
  if (header_) header_->Invalidate();
  return index;
}

bool ListView::DeleteColumn(int index) {
  if (index < 0 || index >= GetColumnCount()) return false;
  columns_.erase(columns_.begin() + index);
  for (auto& it : items_) {
    if (static_cast<int>(it.texts.size()) > index) it.texts.erase(it.texts.begin() + index);
  }
  // With fewer columns the view may be scrolled past the new total width, so scrollX_ is pulled
  // back into 0 to TotalWidth minus the view width.
  scrollX_ = std::clamp(scrollX_, 0, std::max(0, TotalWidth() - ViewSize().cx));
  Invalidate();
  if (header_) header_->Invalidate();
  return true;
}

int ListView::GetColumnWidth(int index) const {
  return index >= 0 && index < GetColumnCount() ? columns_[static_cast<size_t>(index)].width : 0;
}

bool ListView::SetColumnWidth(int index, int width) {
  if (index < 0 || index >= GetColumnCount()) return false;
  columns_[static_cast<size_t>(index)].width = std::max(0, width);
  Invalidate();
  if (header_) header_->Invalidate();
  return true;
}

WString ListView::GetColumnText(int index) const {
  return index >= 0 && index < GetColumnCount() ? columns_[static_cast<size_t>(index)].text : WString();
}

int ListView::TotalWidth() const {
  int w = 0;
  for (auto& c : columns_) w += c.width;
  return w;
}

int ListView::ColumnLeft(int index) const {
  int left = 0;
  for (int i = 0; i < index; ++i) left += columns_[static_cast<size_t>(i)].width;
  return left - scrollX_;
}

int ListView::InsertItem(int index, const WString& text) {
  if (index < 0 || index > GetItemCount()) index = GetItemCount();
  items_.insert(items_.begin() + index, Item{{text}, 0, 0});
  // The mark follows its item when a row goes in at or above it; a mark of -1 stays put.
  if (selectionMark_ >= index) ++selectionMark_;
  Invalidate();
  return index;
}

bool ListView::DeleteItem(int index) {
  if (index < 0 || index >= GetItemCount()) return false;
  items_.erase(items_.begin() + index);
  if (selectionMark_ == index) {
    selectionMark_ = -1;
  } else if (selectionMark_ > index) {
    --selectionMark_;
  }
  top_ = std::clamp(top_, 0, std::max(0, GetItemCount() - 1));
  Invalidate();
  return true;
}

void ListView::DeleteAllItems() {
  items_.clear();
  selectionMark_ = -1;
  top_ = 0;
  Invalidate();
}

bool ListView::StoreItemText(int item, int subItem, const WString& text) {
  // Sub-item 0 is accepted even when there are no columns, so a list without columns still keeps
  // its labels.
  if (item < 0 || item >= GetItemCount() || subItem < 0 || subItem >= std::max(1, GetColumnCount())) return false;
  auto& texts = items_[static_cast<size_t>(item)].texts;
  // A row's texts grow on demand, with the skipped cells left empty: setting sub-item 3 of a row
  // with one text gives four texts.
  if (static_cast<int>(texts.size()) <= subItem) texts.resize(static_cast<size_t>(subItem) + 1);
  texts[static_cast<size_t>(subItem)] = text;
  return true;
}

bool ListView::SetItemText(int item, int subItem, const WString& text) {
  if (!StoreItemText(item, subItem, text)) return false;
  Rect r;
  if (GetItemRect(item, r, LVIR_BOUNDS)) Invalidate(&r);
  return true;
}

WString ListView::GetItemText(int item, int subItem) const {
  return ItemText(item, subItem);
}

const WString& ListView::ItemText(int item, int subItem) const {
  // A function-local static gives every miss a reference that outlives the call.
  static const WString kNone;
  if (item < 0 || item >= GetItemCount() || subItem < 0) return kNone;
  const auto& texts = items_[static_cast<size_t>(item)].texts;
  return subItem < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(subItem)] : kNone;
}

bool ListView::SetItemData(int item, std::uintptr_t data) {
  if (item < 0 || item >= GetItemCount()) return false;
  items_[static_cast<size_t>(item)].data = data;
  return true;
}

std::uintptr_t ListView::GetItemData(int item) const {
  return item >= 0 && item < GetItemCount() ? items_[static_cast<size_t>(item)].data : 0;
}

void ListView::ChangeState(int item, unsigned newState) {
  // Callers pass a valid index. An unchanged state neither marks the row for repainting nor
  // notifies the parent.
  auto& it = items_[static_cast<size_t>(item)];
  if (it.state == newState) return;
  ListViewChange change;
  change.item = item;
  change.oldState = it.state;
  change.newState = newState;
  it.state = newState;
  Rect r;
  if (GetItemRect(item, r, LVIR_BOUNDS)) Invalidate(&r);
  // The parent hears of the change only after the new state is stored, so it can read the new
  // state back.
  NotifyParent(change.header, LVN_ITEMCHANGED);
}

bool ListView::SetItemState(int item, unsigned state, unsigned mask) {
  if (item == -1) {
    // -1 applies the change to each row in turn, and each row whose state changes sends its own
    // LVN_ITEMCHANGED.
    for (int i = 0; i < GetItemCount(); ++i) SetItemState(i, state, mask);
    return true;
  }
  if (item < 0 || item >= GetItemCount()) return false;
  // One item has the focus at a time.
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) {
    // Other focused rows lose the flag before this one gains it, each loss with its own
    // notification.
    for (int i = 0; i < GetItemCount(); ++i) {
      if (i != item && (items_[static_cast<size_t>(i)].state & LVIS_FOCUSED)) {
        ChangeState(i, items_[static_cast<size_t>(i)].state & ~LVIS_FOCUSED);
      }
    }
  }
  // Only the bits in mask change: a row with LVIS_SELECTED|LVIS_FOCUSED given state 0 and mask
  // LVIS_SELECTED keeps LVIS_FOCUSED.
  unsigned s = (items_[static_cast<size_t>(item)].state & ~mask) | (state & mask);
  ChangeState(item, s);
  return true;
}

unsigned ListView::GetItemState(int item, unsigned mask) const {
  return item >= 0 && item < GetItemCount() ? items_[static_cast<size_t>(item)].state & mask : 0;
}

int ListView::SetSelectionMark(int item) {
  int old = selectionMark_;
  selectionMark_ = item;
  return old;
}

int ListView::GetNextSelected(int after) const {
  // An after of -1 starts the scan at row 0, so repeated calls starting from -1 walk every
  // selected row in order.
  for (int i = std::max(0, after + 1); i < GetItemCount(); ++i) {
    if (items_[static_cast<size_t>(i)].state & LVIS_SELECTED) return i;
  }
  return -1;
}

void ListView::SetBkColor(COLORREF c) {
  bkColor_ = c;
  Invalidate();
}
void ListView::SetTextColor(COLORREF c) {
  textColor_ = c;
  Invalidate();
}
void ListView::SetTextBkColor(COLORREF c) {
  textBkColor_ = c;
  Invalidate();
}

int ListView::GetCountPerPage() const {
  // Counts the whole rows that fit in ViewSize's height, with a minimum of one.
  return std::max(1, ViewSize().cy / RowHeight());
}

bool ListView::EnsureVisible(int item) {
  if (item < 0 || item >= GetItemCount()) return false;
  int page = GetCountPerPage();
  int old = top_;
  if (item < top_) top_ = item;
  // Scrolls as little as needed: an item below the page becomes the last shown row, so with a page
  // of 5, item 12 gives top_ 8.
  if (item >= top_ + page) top_ = item - page + 1;
  if (top_ != old) Invalidate();
  return true;
}

void ListView::Scroll(int dx, int dyRows) {
  int maxX = std::max(0, TotalWidth() - ViewSize().cx);
  int x = std::clamp(scrollX_ + dx, 0, maxX);
  // top_ is capped at the item count minus a page so the last page stays full: 20 items at 5 per
  // page cap it at 15.
  int t = std::clamp(top_ + dyRows, 0, std::max(0, GetItemCount() - GetCountPerPage()));
  if (x == scrollX_ && t == top_) return;
  scrollX_ = x;
  top_ = t;
  Invalidate();
  if (header_) header_->Invalidate();
}

bool ListView::GetItemRect(int item, Rect& out, int code) const {
  if (item < 0 || item >= GetItemCount()) return false;
  // Rows above top_ get negative offsets, so a rectangle can lie outside the client area.
  int y = HeaderHeight() + (item - top_) * RowHeight();
  if (code == LVIR_BOUNDS) {
    out = {-scrollX_, y, TotalWidth() - scrollX_, y + RowHeight()};
  } else {
    // Any code other than LVIR_BOUNDS gives the first column's cell.
    out = {-scrollX_, y, -scrollX_ + GetColumnWidth(0), y + RowHeight()};
  }
  return true;
}

bool ListView::GetSubItemRect(int item, int subItem, int code, Rect& out) const {
  if (item < 0 || item >= GetItemCount() || subItem < 0 || subItem >= std::max(1, GetColumnCount())) return false;
  if (subItem == 0) return GetItemRect(item, out, code);
  int y = HeaderHeight() + (item - top_) * RowHeight();
  int left = ColumnLeft(subItem);
  out = {left, y, left + GetColumnWidth(subItem), y + RowHeight()};
  return true;
}

int ListView::HitTest(Point p, int* subItem) const {
  if (subItem) *subItem = -1;
  if (p.y < HeaderHeight() || !ClientRect().Contains(p)) return -1;
  // The row comes from the offset below the header: with a header of 18, rows of 16 and top_ 4, a
  // y of 50 gives 4 + 32/16 = 6.
  int item = top_ + (p.y - HeaderHeight()) / RowHeight();
  if (item < 0 || item >= GetItemCount()) return -1;
  // Turns x into unscrolled column coordinates so it can be matched against the running column
  // widths.
  int x = p.x + scrollX_;
  int left = 0;
  for (int c = 0; c < GetColumnCount(); ++c) {
    int w = GetColumnWidth(c);
    if (x >= left && x < left + w) {
      if (subItem) *subItem = c;
      return item;
    }
    left += w;
  }
  // Right of the last column: the row is hit with full-row select only.
  return (ExStyle() & LVS_EX_FULLROWSELECT) ? item : -1;
}

void ListView::SelectOnly(int item) {
  for (int i = 0; i < GetItemCount(); ++i) {
    // Every other row loses both selection and focus, and each change is notified.
    if (i != item && (items_[static_cast<size_t>(i)].state & (LVIS_SELECTED | LVIS_FOCUSED))) {
      ChangeState(i, items_[static_cast<size_t>(i)].state & ~(LVIS_SELECTED | LVIS_FOCUSED));
    }
  }
  if (item >= 0) {
    ChangeState(item, items_[static_cast<size_t>(item)].state | LVIS_SELECTED | LVIS_FOCUSED);
    // The chosen row also becomes the selection mark, which the arrow keys step from.
    selectionMark_ = item;
    EnsureVisible(item);
  }
}

void ListView::OnLButtonDown(Point p) {
  TapAndNotify(p, NM_CLICK);
}

void ListView::OnLButtonDblClk(Point p) {
  TapAndNotify(p, NM_DBLCLK);
}

// A tap selects the row under the stylus (if any) and tells the parent which
// item and sub-item it hit.
void ListView::TapAndNotify(Point p, int code) {
  TakeFocus();
  int sub = -1;
  int item = HitTest(p, &sub);
  // The parent is notified even for a miss, with item and sub-item -1.
  if (item >= 0) SelectOnly(item);
  ItemActivate a;
  a.item = item;
  a.subItem = sub;
  a.point = p;
  NotifyParent(a.header, code);
}

bool ListView::OnKeyDown(unsigned key) {
  int cur = selectionMark_;
  switch (key) {
    case VK_DOWN:
      if (GetItemCount() == 0) return false;
      // With no mark, cur is -1 and the down key selects row 0.
      SelectOnly(std::min(GetItemCount() - 1, cur + 1));
      return true;
    case VK_UP:
      if (GetItemCount() == 0) return false;
      SelectOnly(std::max(0, cur - 1));
      return true;
    case VK_LEFT:
      Scroll(-20, 0);
      return true;
    case VK_RIGHT:
      Scroll(20, 0);
      return true;
    default:
      return false;
  }
}

void ListView::DrawItem(const DrawItemInfo& info) {
  if (Parent()) Parent()->HandleMessage(WM_DRAWITEM, static_cast<WParam>(Id()), reinterpret_cast<LParam>(&info));
}

void ListView::DrawContents(DeviceContext& dc) {
  Rect client = ClientRect();
  dc.FillSolidRect({0, HeaderHeight(), client.right, client.bottom}, bkColor_);
  dc.SelectFont(RealizeFont(GetFont()));
  // One extra row covers a partly visible last row.
  int last = std::min(GetItemCount(), top_ + GetCountPerPage() + 1);
  for (int i = top_; i < last; ++i) {
    Rect row;
    GetItemRect(i, row, LVIR_BOUNDS);
    unsigned state = items_[static_cast<size_t>(i)].state;
    // Owner-drawn rows are painted only by DrawItem; no highlight, texts or grid lines are drawn
    // for them here.
    if (Style() & LVS_OWNERDRAWFIXED) {
      DrawItemInfo info;
      info.dc = &dc;
      info.item = i;
      info.rect = row;
      info.state = state;
      info.window = Handle();
      info.id = Id();
      DrawItem(info);
      continue;
    }
    const bool selected = (state & LVIS_SELECTED) != 0;
    if (selected) {
      Rect hl = row;
      // Without full-row select, only the first column's cell is highlighted.
      if (!(ExStyle() & LVS_EX_FULLROWSELECT)) GetItemRect(i, hl, LVIR_LABEL);
      dc.FillSolidRect(hl, kHighlightColor);
    }
    dc.SetBkMode(BkMode::Transparent);
    // At least one cell is drawn per row, so labels show even when there are no columns.
    for (int c = 0; c < std::max(1, GetColumnCount()); ++c) {
      Rect cell;
      GetSubItemRect(i, c, LVIR_BOUNDS, cell);
      if (c == 0) GetItemRect(i, cell, LVIR_LABEL);
      bool hl = selected && (c == 0 || (ExStyle() & LVS_EX_FULLROWSELECT));
      dc.SetTextColor(hl ? kHighlightTextColor : textColor_);
      // A cell with no column behind it (column 0 of a list without columns) is left-aligned.
      int fmt = c < GetColumnCount() ? columns_[static_cast<size_t>(c)].format : LVCFMT_LEFT;
      unsigned align = fmt == LVCFMT_RIGHT ? DtRight : fmt == LVCFMT_CENTER ? DtCenter : DtLeft;
      Rect t{cell.left + 2, cell.top, cell.right - 2, cell.bottom};
      dc.DrawText(GetItemText(i, c), t, align | DtVCenter | DtSingleLine);
      if (ExStyle() & LVS_EX_GRIDLINES) dc.FrameRect(cell, Brush(kShadowColor));
    }
  }
}

void ListView::Draw(DeviceContext& dc) {
  DrawContents(dc);
}

void ListView::GetControlState(ControlState& state) const {
  state.hasItems = true;
  for (int i = 0; i < GetItemCount(); ++i) {
    std::vector<WString> row;
    // Missing cells are reported as empty texts, so every reported row has the same number of
    // cells.
    for (int c = 0; c < std::max(1, GetColumnCount()); ++c) row.push_back(GetItemText(i, c));
    state.items.push_back(std::move(row));
    if (items_[static_cast<size_t>(i)].state & LVIS_SELECTED) state.selection.push_back(i);
  }
  // Scroll extents are reported only for the bars the list needs now.
  const ScrollNeed need = NeededBars();
  if (need.horizontal) state.hscroll = HorizontalInfo();
  if (need.vertical) state.vscroll = VerticalInfo();
}

}  // namespace platform::ui
