#pragma once
// Combo box: drop-down (editable with a list), drop-list (choice only) or
// simple. The rectangle a dialog gives a drop-down or drop-list box reaches
// over its open list: the box itself is one line tall at the top of it, and
// the list opens below the box (above where there is no room below), on the
// screen. The list opens on a tap. The parent gets
// CBN_SELCHANGE when the user picks an item (tap in the list or arrow keys),
// CBN_SELENDOK / CBN_SELENDCANCEL when the list closes with or without a
// choice, CBN_EDITCHANGE for typed text, CBN_SETFOCUS and CBN_KILLFOCUS.
#include <memory>

#include "platform/ui/ItemList.h"
#include "platform/ui/Popup.h"
#include "platform/ui/ScrollBar.h"

namespace platform::ui {

class ComboBox;

// The open list of a combo box.
class ComboDropList : public Popup {
 public:
  explicit ComboDropList(ComboBox& owner) : owner_(owner) {}
  void Dismiss() override;
  void Draw(DeviceContext& dc) override;
  int ItemFromPoint(Point p) const;
  void GetControlState(ControlState& state) const override;
  int top = 0;

 protected:
  void OnLButtonUp(Point p) override;
  LResult WindowProc(std::uint32_t msg, WParam w, LParam l) override;

 private:
  // Scrolls when the box holds more items than the list has rows.
  std::optional<ScrollInfo> VerticalInfo() const;
  ComboBox& owner_;
  ScrollBars scrollBars_{*this};
};

class ComboBox : public Window {
 public:
  ComboBox();
  ~ComboBox() override;
  bool Create(std::uint32_t style, const Rect& rect, Window* parent, int id) {
    return Window::Create(u"ComboBox", u"", style, rect, parent, id);
  }
  std::uint32_t Kind() const { return Style() & CBS_TYPEMASK; }
  bool IsEditable() const { return Kind() != CBS_DROPDOWNLIST; }

  int AddString(const WString& text);
  int InsertString(int index, const WString& text);
  int DeleteString(int index);
  void ResetContent();
  int GetCount() const { return items_.Count(); }
  WString GetLBText(int index) const { return items_.Valid(index) ? items_.At(index).text : WString(); }
  bool SetItemData(int index, std::uintptr_t data);
  std::uintptr_t GetItemData(int index) const { return items_.Valid(index) ? items_.At(index).data : 0; }
  int GetCurSel() const { return sel_; }
  int SetCurSel(int index);  // no notification; -1 clears
  int FindString(int start, const WString& prefix) const { return items_.Find(start, prefix, false); }
  int FindStringExact(int start, const WString& text) const { return items_.Find(start, text, true); }
  void ShowDropDown(bool show);
  bool GetDroppedState() const { return drop_ != nullptr; }
  int ItemHeight() const;

  void GetControlState(ControlState& state) const override;
  void Draw(DeviceContext& dc) override;

 protected:
  bool WantsFocus() const override { return true; }
  void OnLButtonDown(Point p) override;
  bool OnKeyDown(unsigned key) override;
  void OnChar(char16_t ch) override;
  void OnSetFocus(WindowHandle) override { NotifyParent(CBN_SETFOCUS); }
  void OnKillFocus(WindowHandle) override;
  void OnDestroy() override;
  Rect PlacementFor(const Rect& requested) override;

 private:
  friend class ComboDropList;
  void CloseList(int chosen);  // -1: cancelled
  const ItemList& Items() const { return items_; }
  ItemList items_;
  int sel_ = -1;
  int reach_ = 0;  // height of the rectangle asked for, open list included
  std::unique_ptr<ComboDropList> drop_;
};

}  // namespace platform::ui
