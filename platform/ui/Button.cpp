/*
 * Implements the behaviour and painting of a button window whose kind comes from its BS_ type
 * bits. Mouse presses and the space key both lead to Click, which updates the check state of check
 * boxes and radio buttons through SetCheck and then sends BN_CLICKED to the parent. Radio buttons
 * find their peers by walking the parent's children between WS_GROUP marks. Draw reads checked_
 * and pressed_, which the input handlers set, and takes its background and text colours from an
 * enclosing Dialog when there is one.
 */
#include "platform/ui/Button.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {

// Setting the state the button already has does nothing, so no repaint is queued.
void Button::SetCheck(int state) {
  if (state == checked_) return;
  checked_ = state;
  Invalidate();
}

// Example: siblings A (WS_GROUP), B, C and D (WS_GROUP), with this button being C. The walk back
// stops at A, and the walk forward collects the auto radio buttons among A, B and C, stopping at
// D. Children of other kinds inside that range are passed over but do not end the group.
std::vector<Button*> Button::RadioGroup() {
  // The group runs from the nearest earlier sibling with WS_GROUP (or the
  // first sibling) to the next sibling with WS_GROUP.
  std::vector<Button*> group;
  if (!Parent()) return group;
  const auto& sib = Parent()->Children();
  size_t self = 0;
  while (self < sib.size() && sib[self] != this) ++self;
  // The button itself may carry WS_GROUP, in which case the group starts at it.
  size_t first = self;
  while (first > 0 && !(sib[first]->Style() & WS_GROUP)) --first;
  for (size_t i = first; i < sib.size(); ++i) {
    if (i > first && (sib[i]->Style() & WS_GROUP)) break;
    auto* b = dynamic_cast<Button*>(sib[i]);
    if (b && b->Kind() == BS_AUTORADIOBUTTON) group.push_back(b);
  }
  return group;
}

void Button::Click() {
  // A disabled button neither changes state nor notifies the parent.
  if (!IsEnabled()) return;
  if (Kind() == BS_AUTOCHECKBOX) {
    // Any state other than BST_CHECKED, not only BST_UNCHECKED, turns into checked.
    SetCheck(checked_ == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
  } else if (Kind() == BS_AUTORADIOBUTTON) {
    for (Button* b : RadioGroup()) b->SetCheck(b == this ? BST_CHECKED : BST_UNCHECKED);
  }
  // Sent for every kind, push buttons included, after the check states have changed.
  NotifyParent(BN_CLICKED);
}

void Button::OnLButtonDown(Point) {
  // A group box takes neither the focus nor the pressed look.
  if (Kind() == BS_GROUPBOX) return;
  TakeFocus();
  pressed_ = true;
  Invalidate();
}

void Button::OnLButtonUp(Point p) {
  // Only a release that follows a press on this button counts.
  if (!pressed_) return;
  pressed_ = false;
  Invalidate();
  // Releasing outside the button after dragging off it cancels the click; p is in client
  // coordinates, as ClientRect is.
  if (ClientRect().Contains(p)) Click();
}

bool Button::OnKeyDown(unsigned key) {
  if (key == VK_SPACE) {
    Click();
    // Returning true marks the key as used; other keys return false so the caller can handle them.
    return true;
  }
  return false;
}

void Button::GetControlState(ControlState& state) const {
  // Push buttons and group boxes leave the checked field of state as it was.
  if (IsCheckable()) state.checked = checked_;
}

}  // namespace platform::ui

#include "platform/ui/Dialog.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Ui.h"

namespace platform::ui {

namespace {

// Fills the circle inscribed in a square, one pixel row at a time.
void FillDisc(DeviceContext& dc, const Rect& square, COLORREF color) {
  const int d = square.Width();
  const double radius = d / 2.0;
  for (int row = 0; row < d; ++row) {
    // Each row is sampled at its centre. For an 11-pixel square the radius is 5.5: row 0 gives dy
    // -5 and half about 2.29, so its span rounds to columns 3 through 7, and row 5 gives dy 0 and
    // the full width, 0 to 11.
    const double dy = row + 0.5 - radius;
    const double half = std::sqrt(std::max(0.0, radius * radius - dy * dy));
    const int from = static_cast<int>(std::lround(radius - half)), to = static_cast<int>(std::lround(radius + half));
    // Rows whose rounded span is empty are skipped.
    if (to > from)
      dc.FillSolidRect({square.left + from, square.top + row, square.left + to, square.top + row + 1}, color);
  }
}

}  // namespace

void Button::Draw(DeviceContext& dc) {
  Rect r = ClientRect();
  auto* dialog = dynamic_cast<Dialog*>(Parent());
  // Outside a dialog, the face colour serves as the background.
  COLORREF back = dialog ? dialog->BackgroundColor() : kFaceColor;
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(IsEnabled() ? 0x000000 : kDisabledTextColor);
  const bool focused = GetFocus() == Handle();
  switch (Kind()) {
    case BS_AUTOCHECKBOX:
    case BS_AUTORADIOBUTTON: {
      if (dialog) {
        CtlColors colors;
        colors.background = back;
        dialog->OnCtlColor(*this, colors);
        // A brush set by OnCtlColor wins over a background colour.
        back = colors.brush ? *colors.brush : colors.background;
        dc.SetTextColor(IsEnabled() ? colors.text : kDisabledTextColor);
      }
      dc.FillSolidRect(r, back);
      int box = 11;
      // The 11-pixel box is centred vertically; for a 21-pixel-high button, top is 5.
      int top = (r.Height() - box) / 2;
      Rect b{1, top, 1 + box, top + box};
      if (Kind() == BS_AUTORADIOBUTTON) {
        // A ring with a round mark: the shape tells a choice of one from a check box.
        FillDisc(dc, b, 0x000000);
        // The window-coloured disc, one pixel smaller on each side, leaves a one-pixel black ring.
        FillDisc(dc, {b.left + 1, b.top + 1, b.right - 1, b.bottom - 1}, kWindowColor);
        if (checked_ == BST_CHECKED) FillDisc(dc, {b.left + 3, b.top + 3, b.right - 3, b.bottom - 3}, 0x000000);
      } else {
        dc.FillSolidRect(b, kWindowColor);
        dc.FrameRect(b, Brush(0x000000));
        if (checked_ == BST_CHECKED) dc.FillSolidRect({b.left + 2, b.top + 2, b.right - 2, b.bottom - 2}, 0x000000);
      }
      Rect t{b.right + 4, 0, r.right, r.bottom};
      dc.SetBkMode(BkMode::Transparent);
      dc.DrawText(Text(), t, DtLeft | DtVCenter | DtSingleLine);
      if (focused) dc.FrameRect(t, Brush(kShadowColor));
      break;
    }
    case BS_GROUPBOX: {
      dc.FillSolidRect(r, back);
      // The frame starts six pixels down, so the caption drawn at the top, with an opaque
      // background in the dialog colour, breaks the frame's top line.
      dc.FrameRect({0, 6, r.right, r.bottom}, Brush(kShadowColor));
      dc.SetBkMode(BkMode::Opaque);
      dc.SetBkColor(back);
      dc.TextOut(6, 0, Text());
      break;
    }
    default: {
      dc.FillSolidRect(r, pressed_ ? kShadowColor : kFaceColor);
      dc.FrameRect(r, Brush(0x000000));
      // A second, inner frame marks the focused button and the default push button.
      if (focused || (Style() & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        dc.FrameRect({1, 1, r.right - 1, r.bottom - 1}, Brush(0x000000));
      }
      dc.DrawText(Text(), r, DtCenter | DtVCenter | DtSingleLine);
      break;
    }
  }
}

}  // namespace platform::ui
