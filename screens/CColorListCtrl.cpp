#include "screens/CColorListCtrl.h"

#include <algorithm>

#include "platform/ui/Painting.h"

namespace screens {

using namespace platform::ui;
using platform::DeviceContext;
using platform::Rect;

CColorListCtrl::~CColorListCtrl() = default;

void CColorListCtrl::OnCreate() {
  ListView::OnCreate();
  // Every row is drawn here, cell by cell in its own colour.
  ModifyStyle(0, LVS_OWNERDRAWFIXED);
}

void CColorListCtrl::CreateMemDC() {
  memDC_ = std::make_unique<CMemoryDC>(ClientRect());
  ++pictureNumber_;
}

void CColorListCtrl::OnSize(WParam type, int cx, int cy) {
  ListView::OnSize(type, cx, cy);
  if (memDC_) CreateMemDC();
}

bool CColorListCtrl::SetCellText(int row, int column, const platform::WString& text, session::ColorRef color) {
  if (row < 0 || row >= kMaxCells || column < 0 || column >= kMaxCells) return false;
  colors_[static_cast<size_t>(row)][static_cast<size_t>(column)] = color;
  if (ItemText(row, column) == text) return true;
  // A push changes several cells of a row in turn: the row is marked for
  // the next paint once.
  if (row == markedRow_) return StoreItemText(row, column, text);
  markedRow_ = row;
  return SetItemText(row, column, text);
}

session::ColorRef CColorListCtrl::CellColor(int row, int column) const {
  if (row < 0 || row >= kMaxCells || column < 0 || column >= kMaxCells) return 0;
  return colors_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

void CColorListCtrl::DrawItem(const DrawItemInfo& info) {
  DeviceContext& dc = *info.dc;
  const int row = info.item;
  if (row < 0 || row >= kMaxCells) return;
  if (info.state & LVIS_SELECTED) dc.FillSolidRect(info.rect, kSelectedColor);
  dc.SetBkMode(platform::BkMode::Transparent);
  const int columns = std::min(GetHeaderCtrl()->GetItemCount(), kMaxCells);
  for (int c = 0; c < columns; ++c) {
    Rect cell;
    if (c == 0 ? !GetItemRect(row, cell, LVIR_LABEL) : !GetSubItemRect(row, c, LVIR_BOUNDS, cell)) continue;
    dc.SetTextColor(colors_[static_cast<size_t>(row)][static_cast<size_t>(c)]);
    dc.DrawText(ItemText(row, c), cell, platform::DtCenter | platform::DtVCenter | platform::DtSingleLine);
  }
}

bool CColorListCtrl::Layout::operator==(const Layout& o) const {
  return picture == o.picture && width == o.width && height == o.height && page == o.page && top == o.top &&
         scrollX == o.scrollX && items == o.items && header == o.header && rowHeight == o.rowHeight &&
         background == o.background && font.face == o.font.face && font.height == o.font.height &&
         font.weight == o.font.weight && font.italic == o.font.italic && widths == o.widths;
}

CColorListCtrl::Layout CColorListCtrl::CurrentLayout() const {
  Layout l;
  l.picture = pictureNumber_;
  l.width = memDC_->Area().Width();
  l.height = memDC_->Area().Height();
  l.page = GetCountPerPage() + 1;
  l.top = GetTopIndex();
  l.scrollX = ScrollX();
  l.items = GetItemCount();
  l.header = HeaderHeight();
  l.rowHeight = RowHeight();
  l.background = GetBkColor();
  l.font = GetFont();
  for (int c = 0; c < GetColumnCount(); ++c) l.widths.push_back(GetColumnWidth(c));
  return l;
}

// A cell alone, as DrawContents and DrawItem draw it within the whole list:
// its row's background, then its text clipped to the cell. Only what the old
// text covered needs the background again: the rest of the cell shows it
// already, so the pixels are those of a whole cell filled and drawn.
platform::Rect CColorListCtrl::DrawCell(const Rect& cell, const Rect& erase, DrawnCell& drawn) {
  if (!erase.IsEmpty()) memDC_->FillSolidRect(erase, drawn.selected ? kSelectedColor : GetBkColor());
  memDC_->SetTextColor(drawn.color);
  memDC_->DrawText(drawn.text, cell, platform::DtCenter | platform::DtVCenter | platform::DtSingleLine);
  drawn.ink = memDC_->LastTextInk().Intersect(cell);
  drawn.inkKnown = true;
  return erase.Union(drawn.ink);
}

bool CColorListCtrl::RefreshPicture(const Rect& area) {
  Layout now = CurrentLayout();
  const int page = now.page;
  const int columns = std::min(GetColumnCount(), kMaxCells);
  if (!(now == drawnLayout_)) {
    memDC_->FillSolidRect(memDC_->GetClipBox(), 0x000000);
    DrawContents(*memDC_);
    drawnLayout_ = std::move(now);
    drawn_.assign(static_cast<size_t>(page) * static_cast<size_t>(columns), DrawnCell{});
    // What was drawn is known for the cells of rows in the colour table.
    const int last = std::min({GetItemCount(), GetTopIndex() + page, static_cast<int>(kMaxCells)});
    for (int row = GetTopIndex(); row < last; ++row) {
      const bool selected = (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
      for (int c = 0; c < columns; ++c) {
        DrawnCell& d = drawn_[static_cast<size_t>((row - GetTopIndex()) * columns + c)];
        d.text = ItemText(row, c);
        d.color = colors_[static_cast<size_t>(row)][static_cast<size_t>(c)];
        d.selected = selected;
        d.valid = true;
      }
    }
    return true;
  }
  memDC_->SetBkMode(platform::BkMode::Transparent);
  memDC_->SelectFont(RealizeFont(GetFont()));
  const int last = std::min({GetItemCount(), GetTopIndex() + page, static_cast<int>(kMaxCells)});
  for (int row = GetTopIndex(); row < last; ++row) {
    Rect bounds;
    if (!GetItemRect(row, bounds, LVIR_BOUNDS) || bounds.Intersect(area).IsEmpty()) continue;
    const bool selected = (GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
    Rect strip;
    for (int c = 0; c < columns; ++c) {
      // Most cells are as drawn: that is settled before any geometry.
      DrawnCell& d = drawn_[static_cast<size_t>((row - GetTopIndex()) * columns + c)];
      const session::ColorRef color = colors_[static_cast<size_t>(row)][static_cast<size_t>(c)];
      const platform::WString& text = ItemText(row, c);
      if (d.valid && d.selected == selected && d.color == color && d.text == text) continue;
      Rect cell;
      if (c == 0 ? !GetItemRect(row, cell, LVIR_LABEL) : !GetSubItemRect(row, c, LVIR_BOUNDS, cell)) continue;
      if (cell.Intersect(area).IsEmpty()) continue;
      // A new row background, or a cell whose old text is not known, is
      // erased whole.
      const Rect erase = d.inkKnown && d.selected == selected ? d.ink : cell;
      d.text = text;
      d.color = color;
      d.selected = selected;
      d.valid = true;
      strip = strip.Union(DrawCell(cell, erase, d));
    }
    // The redrawn cells of a row are copied as one strip: one copy per line
    // of pixels instead of one per cell, and the cells between them are in
    // step already.
    if (!strip.IsEmpty()) fresh_.push_back(strip);
  }
  return false;
}

void CColorListCtrl::OnPaint() {
  const WindowHandle top = TopLevel()->Handle();
  const std::uint64_t before = SurfaceStamp(top);
  // The paint takes every mark (the context validates the window).
  markedRow_ = -1;
  PaintDC dc(*this);
  if (!dc.IsValid()) {
    surfaceInStep_ = false;
    return;
  }
  // The header and the scroll bars are child windows drawn on the same
  // surface: a repaint of the rows (every push) must not cover them.
  auto spareChildren = [this](DeviceContext& target) {
    for (const Window* child : Children())
      if (child->IsVisible()) target.ExcludeClipRect(child->WindowRect());
  };
  spareChildren(dc);
  if (!memDC_) CreateMemDC();
  fresh_.clear();
  const Rect paint = dc.PaintRect();
  const bool whole = RefreshPicture(dc.GetClipBox());
  // When the surface still shows the rest of the picture (nothing else has
  // drawn on it since the last copy, which left all of it in step) only the
  // redrawn cells need copying: the same pixels for a fraction of the copy.
  // Cells of the row cut by the bottom edge and of columns past the right
  // edge are redrawn too; only their part inside the window is copied.
  const Rect client = ClientRect();
  for (Rect& strip : fresh_) strip = strip.Intersect(client);
  const bool cellsOnly =
      surfaceInStep_ && before == copiedStamp_ && !whole && !dc.Obscured() &&
      std::all_of(fresh_.begin(), fresh_.end(), [&](const Rect& strip) { return paint.Intersect(strip) == strip; });
  if (cellsOnly) {
    for (const Rect& strip : fresh_)
      if (!strip.IsEmpty()) memDC_->BlitTo(dc, strip);
  } else if (!dc.Obscured()) {
    // Out of step (something else drew here, the picture was drawn afresh,
    // or a redrawn cell reaches past the painted area): the whole picture is
    // copied once, not only the painted area, so that the pushes after it
    // copy their cells alone again. A push invalidates only the rows it
    // changed, so no paint of its own would ever cover the whole list.
    ClientDC all(*this);
    spareChildren(all);
    memDC_->BlitTo(all);
    surfaceInStep_ = all.IsValid() && !all.Obscured();
  } else {
    // Partly covered by another window: what shows of the list is copied;
    // the rest waits until the list is uncovered (and repainted).
    memDC_->BlitTo(dc);
    surfaceInStep_ = false;
  }
  copiedStamp_ = SurfaceStamp(top);
}

}  // namespace screens
