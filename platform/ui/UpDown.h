#pragma once
// Up-down control: a position within a range, optionally wrapping, shown in
// its buddy (the control before it in the dialog) as an integer. A tap on the
// upper (right) half steps up, on the lower (left) half down. The parent gets
// UDN_DELTAPOS first (a non-zero answer cancels the step), then WM_VSCROLL
// (WM_HSCROLL for UDS_HORZ) with the new position in the high word.
#include "platform/ui/Window.h"

namespace platform::ui {

class UpDown : public Window {
 public:
  bool Create(std::uint32_t style, const Rect& rect, Window* parent, int id) {
    return Window::Create(u"UpDown", u"", style, rect, parent, id);
  }
  void SetBuddy(Window* buddy);
  Window* GetBuddy() const { return buddy_; }
  void AttachToPrevious();  // the previous sibling becomes the buddy
  void SetRange(int low, int high);
  std::pair<int, int> GetRange() const { return {low_, high_}; }
  void SetPos(int pos);
  int GetPos() const { return pos_; }
  // One step as a tap would make it (+1 up, -1 down).
  void Step(int delta);

  void Draw(DeviceContext& dc) override;

 protected:
  void OnLButtonDown(Point p) override;

 private:
  void ShowInBuddy();
  Window* buddy_ = nullptr;
  int low_ = 0;
  int high_ = 100;
  int pos_ = 0;
};

}  // namespace platform::ui
