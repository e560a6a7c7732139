/*
 * Holds a position inside a range and shows it in a buddy window. Taps and Step move the position,
 * and each move is reported to the parent twice: first a UDN_DELTAPOS notify that can veto it,
 * then a scroll message once the position has changed. SetRange and SetPos clamp against the
 * sorted bounds, so a range given high-to-low still works.
 */
#include "platform/ui/UpDown.h"

#include <algorithm>
#include <string>

#include "platform/ui/Painting.h"

namespace platform::ui {

void UpDown::SetBuddy(Window* buddy) {
  buddy_ = buddy;
  ShowInBuddy();
}

void UpDown::AttachToPrevious() {
  // Without a parent there are no siblings, so nothing happens.
  if (!Parent()) return;
  const auto& sib = Parent()->Children();
  auto it = std::find(sib.begin(), sib.end(), this);
  // The first child has no previous sibling and gets no buddy. AttachToPrevious never calls
  // ShowInBuddy, so the buddy's text stays as it is until the next SetPos or step.
  if (it != sib.begin() && it != sib.end()) {
    buddy_ = *(it - 1);
    if (Style() & UDS_ALIGNRIGHT) {
      // Sits inside the right end of its buddy, as the template asks.
      Rect b = buddy_->WindowRect();
      // Takes a 14-pixel strip at the buddy's right edge, using the buddy's coordinates, which
      // share this control's parent.
      Move({b.right - 14, b.top, b.right, b.bottom});
    }
  }
}

void UpDown::SetRange(int low, int high) {
  // The bounds are stored in the given order, because Step reads that order as the counting
  // direction.
  low_ = low;
  high_ = high;
  int lo = std::min(low, high), hi = std::max(low, high);
  pos_ = std::clamp(pos_, lo, hi);
}

void UpDown::SetPos(int pos) {
  int lo = std::min(low_, high_), hi = std::max(low_, high_);
  pos_ = std::clamp(pos, lo, hi);
  ShowInBuddy();
  Invalidate();
}

void UpDown::ShowInBuddy() {
  if (!buddy_ || !(Style() & UDS_SETBUDDYINT)) return;
  std::string s = std::to_string(pos_);
  buddy_->SetText(WString(s.begin(), s.end()));
}

// Example with range 0..100 and UDS_WRAP: at pos 100, Step(1) gives next 101, which wraps to 0.
// Without UDS_WRAP next stays at 100, equals pos_, and nothing past the UDN_DELTAPOS notify
// happens.
void UpDown::Step(int delta) {
  if (!IsEnabled()) return;
  // A range given high-to-low counts the other way.
  int dir = high_ >= low_ ? delta : -delta;
  int lo = std::min(low_, high_), hi = std::max(low_, high_);
  UpDownDelta d;
  d.pos = pos_;
  d.delta = dir;
  // This notify goes out even when the step will turn out to change nothing.
  if (NotifyParent(d.header, UDN_DELTAPOS) != 0) return;
  int next = pos_ + dir;
  if (next > hi) next = (Style() & UDS_WRAP) ? lo : hi;
  if (next < lo) next = (Style() & UDS_WRAP) ? hi : lo;
  if (next == pos_) return;
  pos_ = next;
  ShowInBuddy();
  Invalidate();
  if (Parent()) {
    // Code 4 is SB_THUMBPOSITION; the new position travels in the high word.
    Parent()->HandleMessage((Style() & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MakeWParam(4, static_cast<unsigned>(pos_)),
                            static_cast<LParam>(Handle()));
  }
}

void UpDown::OnLButtonDown(Point p) {
  Rect r = ClientRect();
  // Example with a height of 20: y 0 to 9 steps up and y 10 to 19 steps down.
  bool up = (Style() & UDS_HORZ) ? p.x >= r.Width() / 2 : p.y < r.Height() / 2;
  Step(up ? 1 : -1);
}

void UpDown::Draw(DeviceContext& dc) {
  Rect r = ClientRect();
  dc.FillSolidRect(r, kFaceColor);
  dc.FrameRect(r, Brush(kShadowColor));
  int cx = r.Width() / 2;
  // A horizontal control gets only its dividing line; no arrows are drawn.
  if (Style() & UDS_HORZ) {
    dc.FillSolidRect({cx, 0, cx + 1, r.bottom}, kShadowColor);
  } else {
    int mid = r.Height() / 2;
    dc.FillSolidRect({0, mid, r.right, mid + 1}, kShadowColor);
    for (int i = 0; i < 3; ++i) {
      // Each arrow is three rows, 1, 3 and 5 pixels wide, centred on cx. With a height of 20 (mid
      // 10), the up arrow fills rows 4 to 6 and the down arrow rows 16 down to 14.
      dc.FillSolidRect({cx - i, mid / 2 - 1 + i, cx + i + 1, mid / 2 + i}, 0x000000);
      dc.FillSolidRect({cx - i, mid + mid / 2 + 1 - i, cx + i + 1, mid + mid / 2 + 2 - i}, 0x000000);
    }
  }
}

}  // namespace platform::ui
