#pragma once
// List view in report mode: a header with columns, items with sub-items,
// selection and focus states, the selection mark, extended styles (full-row
// select, grid lines, track select, label tips), scrolling with scroll bars
// (sideways when the columns are wider than the list, down when the rows
// are more than fit), and rows drawn by the owner (LVS_OWNERDRAWFIXED) through DrawItem. The parent
// gets NM_CLICK and NM_DBLCLK (ItemActivate with item and sub-item) and
// LVN_ITEMCHANGED.
#include <vector>

#include "platform/ui/ScrollBar.h"
#include "platform/ui/Window.h"

namespace platform::ui {

class ListView;

// The header of a list view: one item per column, following the horizontal scroll.
class HeaderCtrl : public Window {
 public:
  explicit HeaderCtrl(ListView& list) : list_(list) {}
  int GetItemCount() const;
  Rect GetItemRect(int index) const;  // in the header's client coordinates
  void Draw(DeviceContext& dc) override;

 private:
  ListView& list_;
};

// One row to draw: its context, rectangle (list client coordinates) and state.
struct DrawItemInfo {
  DeviceContext* dc = nullptr;
  int item = -1;
  Rect rect;
  unsigned state = 0;  // LVIS_SELECTED, LVIS_FOCUSED
  WindowHandle window = 0;
  int id = 0;
};

class ListView : public Window {
 public:
  ListView();
  ~ListView() override;
  bool Create(std::uint32_t style, const Rect& rect, Window* parent, int id) {
    return Window::Create(u"ListView", u"", style | LVS_REPORT, rect, parent, id);
  }

  int InsertColumn(int index, const WString& text, int format = LVCFMT_LEFT, int width = 60);
  bool DeleteColumn(int index);
  int GetColumnCount() const { return static_cast<int>(columns_.size()); }
  int GetColumnWidth(int index) const;
  bool SetColumnWidth(int index, int width);
  WString GetColumnText(int index) const;
  HeaderCtrl* GetHeaderCtrl() { return header_.get(); }
  int HeaderHeight() const;

  int InsertItem(int index, const WString& text);
  bool DeleteItem(int index);
  void DeleteAllItems();
  int GetItemCount() const { return static_cast<int>(items_.size()); }
  bool SetItemText(int item, int subItem, const WString& text);
  WString GetItemText(int item, int subItem) const;
  // The same without a copy (an empty text for a cell that has none); valid
  // until the list changes.
  const WString& ItemText(int item, int subItem) const;
  bool SetItemData(int item, std::uintptr_t data);
  std::uintptr_t GetItemData(int item) const;
  bool SetItemState(int item, unsigned state, unsigned mask);  // item -1: every item
  unsigned GetItemState(int item, unsigned mask) const;
  int GetSelectionMark() const { return selectionMark_; }
  int SetSelectionMark(int item);
  int GetNextSelected(int after) const;  // -1 when none

  std::uint32_t GetExtendedStyle() const { return ExStyle(); }
  void SetExtendedStyle(std::uint32_t ex) { SetExStyle(ex); }
  void SetBkColor(COLORREF c);
  COLORREF GetBkColor() const { return bkColor_; }
  void SetTextColor(COLORREF c);
  void SetTextBkColor(COLORREF c);

  int RowHeight() const;
  int GetTopIndex() const { return top_; }
  int GetCountPerPage() const;
  bool EnsureVisible(int item);
  // Scrolls by pixels horizontally and by rows vertically.
  void Scroll(int dx, int dyRows);
  int ScrollX() const { return scrollX_; }
  int TotalWidth() const;

  // Item rectangles in client coordinates: LVIR_BOUNDS the whole row,
  // LVIR_LABEL (and LVIR_ICON) the first column. Sub-items: the column's cell.
  bool GetItemRect(int item, Rect& out, int code) const;
  bool GetSubItemRect(int item, int subItem, int code, Rect& out) const;
  // Item and sub-item under a client point; item -1 when none.
  int HitTest(Point p, int* subItem = nullptr) const;

  // Paints background and visible rows (owner-drawn rows through DrawItem)
  // into dc, which may be a memory context covering the client area.
  void DrawContents(DeviceContext& dc);
  // Draws one row; the default sends WM_DRAWITEM to the parent.
  virtual void DrawItem(const DrawItemInfo& info);

  void Draw(DeviceContext& dc) override;
  void GetControlState(ControlState& state) const override;

 protected:
  // SetItemText without marking the row for repainting: for a caller that
  // has marked it already since the last paint.
  bool StoreItemText(int item, int subItem, const WString& text);
  LResult WindowProc(std::uint32_t msg, WParam w, LParam l) override;
  bool WantsFocus() const override { return true; }
  void OnCreate() override;
  void OnSize(WParam type, int cx, int cy) override;
  void OnLButtonDown(Point p) override;
  void OnLButtonDblClk(Point p) override;
  bool OnKeyDown(unsigned key) override;

 private:
  struct Column {
    WString text;
    int format;
    int width;
  };
  struct Item {
    std::vector<WString> texts;
    unsigned state = 0;
    std::uintptr_t data = 0;
  };
  void SelectOnly(int item);
  void TapAndNotify(Point p, int code);
  void ChangeState(int item, unsigned newState);
  void PlaceHeader();
  int ColumnLeft(int index) const;

  // Scrolling (ListViewScroll.cpp): the bars the list needs now, the part of
  // the client area below the header that shows rows and columns, the
  // extents, and the bars' messages.
  ScrollNeed NeededBars() const;
  Size ViewSize() const;
  ScrollInfo HorizontalInfo() const;
  ScrollInfo VerticalInfo() const;
  void UpdateScrollBars();
  LResult OnScrollMessage(bool vertical, WParam w);

  std::unique_ptr<HeaderCtrl> header_;
  std::vector<Column> columns_;
  std::vector<Item> items_;
  int selectionMark_ = -1;
  int top_ = 0;
  int scrollX_ = 0;
  COLORREF bkColor_ = 0xFFFFFF;
  COLORREF textColor_ = 0x000000;
  COLORREF textBkColor_ = 0xFFFFFF;
  ScrollBars scrollBars_{*this};
};

}  // namespace platform::ui
