#include "screens/CColorListCtrl.h"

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
}

void CColorListCtrl::OnSize(WParam type, int cx, int cy) {
  ListView::OnSize(type, cx, cy);
  if (memDC_) CreateMemDC();
}

bool CColorListCtrl::SetCellText(int row, int column, const platform::WString& text, session::ColorRef color) {
  if (row < 0 || row >= kMaxCells || column < 0 || column >= kMaxCells) return false;
  colors_[static_cast<size_t>(row)][static_cast<size_t>(column)] = color;
  if (GetItemText(row, column) == text) return true;
  pending_.push_back({row, column, text});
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
    dc.DrawText(GetItemText(row, c), cell, platform::DtCenter | platform::DtVCenter | platform::DtSingleLine);
  }
}

void CColorListCtrl::DrawChangedCell(DeviceContext& dc, const CellChange& change) {
  Rect cell;
  if (!GetSubItemRect(change.row, change.column, LVIR_BOUNDS, cell)) return;
  const bool focused = (GetItemState(change.row, LVIS_FOCUSED) & LVIS_FOCUSED) != 0;
  dc.FillSolidRect(cell, focused ? kSelectedColor : 0x000000);
  dc.SetBkMode(platform::BkMode::Transparent);
  dc.SetTextColor(0xFFFFFF);
  dc.DrawText(change.text, cell, platform::DtCenter | platform::DtVCenter | platform::DtSingleLine);
}

void CColorListCtrl::OnPaint() {
  PaintDC dc(*this);
  if (!dc.IsValid()) return;
  if (HeaderCtrl* header = GetHeaderCtrl()) dc.ExcludeClipRect(header->WindowRect());
  if (!memDC_) CreateMemDC();
  memDC_->FillSolidRect(memDC_->GetClipBox(), 0x000000);
  dc.SelectFont(RealizeFont(GetFont()));
  for (const CellChange& change : pending_) DrawChangedCell(dc, change);
  pending_.clear();
  DrawContents(*memDC_);
  memDC_->BlitTo(dc);
}

}  // namespace screens
