// The list view's scrolling: which scroll bars it shows, their extents, and
// what their messages do. Kept apart from the list's painting.
#include <algorithm>

#include "platform/ui/ListView.h"

namespace platform::ui {

namespace {

constexpr int kLineWidth = 10;  // pixels a sideways arrow tap moves

}  // namespace

ScrollNeed ListView::NeededBars() const {
  const Rect c = ClientRect();
  const Size view{c.Width(), c.Height() - HeaderHeight()};
  return NeededScrollBars(view, {TotalWidth(), GetItemCount() * RowHeight()}, true, true);
}

Size ListView::ViewSize() const {
  const ScrollNeed need = NeededBars();
  const Rect c = ClientRect();
  return {std::max(0, c.Width() - (need.vertical ? kScrollBarThickness : 0)),
          std::max(0, c.Height() - HeaderHeight() - (need.horizontal ? kScrollBarThickness : 0))};
}

ScrollInfo ListView::HorizontalInfo() const {
  return {scrollX_, ViewSize().cx, TotalWidth()};
}

ScrollInfo ListView::VerticalInfo() const {
  return {top_, GetCountPerPage(), GetItemCount()};
}

void ListView::UpdateScrollBars() {
  // A list that grew narrower or shorter keeps no scrolled-away gap.
  const ScrollInfo h = HorizontalInfo(), v = VerticalInfo();
  if (scrollX_ > h.Limit() || top_ > v.Limit()) {
    scrollX_ = std::min(scrollX_, h.Limit());
    top_ = std::min(top_, v.Limit());
    Invalidate();
    if (header_) header_->Invalidate();
  }
  const ScrollNeed need = NeededBars();
  const Rect c = ClientRect();
  scrollBars_.Update({0, HeaderHeight(), c.right, c.bottom},
                     need.horizontal ? std::optional<ScrollInfo>(HorizontalInfo()) : std::nullopt,
                     need.vertical ? std::optional<ScrollInfo>(VerticalInfo()) : std::nullopt);
}

LResult ListView::OnScrollMessage(bool vertical, WParam w) {
  const unsigned code = LowWord(w);
  const int thumb = static_cast<int>(HighWord(w));
  if (vertical) {
    const ScrollInfo v = VerticalInfo();
    Scroll(0, ScrollTarget(v, code, thumb, 1, std::max(1, v.page)) - top_);
  } else {
    const ScrollInfo h = HorizontalInfo();
    Scroll(ScrollTarget(h, code, thumb, kLineWidth, std::max(1, h.page - 20)) - scrollX_, 0);
  }
  return 0;
}

}  // namespace platform::ui
