#pragma once
// List box: one selection, optional sorting (LBS_SORT), LBN_SELCHANGE and
// LBN_DBLCLK to the parent when it has LBS_NOTIFY. With WS_VSCROLL it shows a
// vertical scroll bar while it holds more items than fit.
#include "platform/ui/ItemList.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/Window.h"

namespace platform::ui {

class ListBox : public Window {
 public:
  bool Create(std::uint32_t style, const Rect& rect, Window* parent, int id) {
    return Window::Create(u"ListBox", u"", style, rect, parent, id);
  }
  int AddString(const WString& text);
  int InsertString(int index, const WString& text);
  int DeleteString(int index);  // remaining count, or LB_ERR
  void ResetContent();
  int GetCount() const { return items_.Count(); }
  WString GetText(int index) const { return items_.Valid(index) ? items_.At(index).text : WString(); }
  bool SetItemData(int index, std::uintptr_t data);
  std::uintptr_t GetItemData(int index) const { return items_.Valid(index) ? items_.At(index).data : 0; }
  int GetCurSel() const { return sel_; }
  int SetCurSel(int index);  // -1 clears; LB_ERR for a bad index
  int FindString(int start, const WString& prefix) const { return items_.Find(start, prefix, false); }
  int FindStringExact(int start, const WString& text) const { return items_.Find(start, text, true); }
  int GetTopIndex() const { return top_; }
  void SetTopIndex(int index);
  int ItemHeight() const;
  int ItemFromPoint(Point p) const;  // -1 outside the items

  void GetControlState(ControlState& state) const override;
  void Draw(DeviceContext& dc) override;

 protected:
  bool WantsFocus() const override { return true; }
  void OnLButtonDown(Point p) override;
  void OnLButtonDblClk(Point p) override;
  bool OnKeyDown(unsigned key) override;
  LResult WindowProc(std::uint32_t msg, WParam w, LParam l) override;

 private:
  // Rows between the borders, and the scrolled extent when the bar shows.
  std::optional<ScrollInfo> VerticalInfo() const;
  void SelectByUser(int index);
  void EnsureVisible(int index);
  ItemList items_;
  int sel_ = -1;
  int top_ = 0;
  ScrollBars scrollBars_{*this};
};

}  // namespace platform::ui
