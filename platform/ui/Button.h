#pragma once
// Push buttons, automatic check boxes and automatic radio buttons (the kind
// comes from the BS_ style). A tap or the space key clicks: check boxes
// toggle, a radio button checks itself and clears the other radio buttons of
// its group, and the parent gets BN_CLICKED.
#include "platform/ui/Window.h"

namespace platform::ui {

class Button : public Window {
 public:
  bool Create(const WString& text, std::uint32_t style, const Rect& rect, Window* parent, int id) {
    return Window::Create(u"Button", text, style, rect, parent, id);
  }
  std::uint32_t Kind() const { return Style() & BS_TYPEMASK; }
  bool IsCheckable() const { return Kind() == BS_AUTOCHECKBOX || Kind() == BS_AUTORADIOBUTTON; }
  int GetCheck() const { return checked_; }
  void SetCheck(int state);
  void Click();
  bool IsPressed() const { return pressed_; }

  void GetControlState(ControlState& state) const override;
  void Draw(DeviceContext& dc) override;

 protected:
  bool WantsFocus() const override { return Kind() != BS_GROUPBOX; }
  void OnLButtonDown(Point p) override;
  void OnLButtonUp(Point p) override;
  void OnLButtonDblClk(Point p) override { OnLButtonDown(p); }
  bool OnKeyDown(unsigned key) override;

 private:
  std::vector<Button*> RadioGroup();
  int checked_ = BST_UNCHECKED;
  bool pressed_ = false;
};

}  // namespace platform::ui
