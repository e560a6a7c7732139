/*
 * Draws a scroll bar as two arrow cells with a proportional thumb between, and turns stylus taps
 * and drags into WM_VSCROLL or WM_HSCROLL sent to the parent. The bar's position changes only when
 * the parent calls SetInfo, typically with a ScrollTarget result. ScrollBars lays out a control's
 * two bars and the corner square, creating them as children of the owner on first need.
 * NeededScrollBars and RowScrollInfo work out which bars are needed and their extent.
 */
#include "platform/ui/ScrollBar.h"

#include <algorithm>

#include "platform/ui/Input.h"
#include "platform/ui/Painting.h"

namespace platform::ui {

namespace {

constexpr int kMinThumb = 8;

// A small triangle pointing up, down, left or right, centred in r.
void DrawArrow(DeviceContext& dc, const Rect& r, bool vertical, bool forward) {
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  for (int i = 0; i < 3; ++i) {
    // Half-width of the i-th line from the top (left): the tip comes first
    // on the back arrow (up, left), last on the forward one (down, right).
    const int d = forward ? 2 - i : i;
    if (vertical) {
      dc.FillSolidRect({cx - d, cy - 1 + i, cx + d + 1, cy + i}, 0x000000);
    } else {
      dc.FillSolidRect({cx - 1 + i, cy - d, cx + i, cy + d + 1}, 0x000000);
    }
  }
}

}  // namespace

void ScrollBar::SetInfo(const ScrollInfo& info) {
  ScrollInfo clamped = info;
  // Clamping comes before the comparison, so a request that ends at the current state causes no
  // repaint.
  clamped.pos = std::clamp(info.pos, 0, info.Limit());
  if (clamped.pos == info_.pos && clamped.page == info_.page && clamped.max == info_.max) return;
  info_ = clamped;
  Invalidate();
}

// On a 16-pixel bar each arrow is 8 pixels instead of kScrollBarThickness.
int ScrollBar::Arrow() const {
  // Two arrows never take more than the bar.
  return std::min(kScrollBarThickness, Length() / 2);
}

Rect ScrollBar::ThumbRect() const {
  const int arrow = Arrow();
  const int trough = Length() - 2 * arrow;
  // An empty Rect means no thumb: the arrows fill the bar or there is no content.
  if (trough <= 0 || info_.max <= 0) return {};
  // Length is trough * page / max, at least kMinThumb and at most the trough; the long long
  // product avoids overflow. Trough 100, page 10, max 50 gives 20.
  const int length =
      std::clamp(static_cast<int>(static_cast<long long>(trough) * info_.page / info_.max), kMinThumb, trough);
  const int room = trough - length;
  const int limit = info_.Limit();
  // Scales pos over Limit() onto the free room: room 80, pos 15, Limit 40 gives an offset of 30.
  const int offset = limit > 0 ? static_cast<int>(static_cast<long long>(room) * info_.pos / limit) : 0;
  const int start = arrow + offset;
  const Rect c = ClientRect();
  return vertical_ ? Rect{0, start, c.right, start + length} : Rect{start, 0, start + length, c.bottom};
}

// The parent's HandleMessage runs before this returns, so its SetInfo lands during the call;
// lParam carries the bar's handle.
void ScrollBar::Send(unsigned code, int pos) {
  if (Parent()) {
    Parent()->HandleMessage(vertical_ ? WM_VSCROLL : WM_HSCROLL, MakeWParam(code, static_cast<unsigned>(pos)),
                            static_cast<LParam>(Handle()));
  }
}

void ScrollBar::OnLButtonDown(Point p) {
  const int at = Along(p), arrow = Arrow();
  const Rect thumb = ThumbRect();
  const int thumbStart = vertical_ ? thumb.top : thumb.left, thumbEnd = vertical_ ? thumb.bottom : thumb.right;
  // Arrow ends are tested first, then the trough on either side of the thumb; a trough tap with no
  // thumb does nothing.
  if (at < arrow) {
    Send(SB_LINEUP, 0);
  } else if (at >= Length() - arrow) {
    Send(SB_LINEDOWN, 0);
  } else if (thumb.IsEmpty()) {
    return;
  } else if (at < thumbStart) {
    Send(SB_PAGEUP, 0);
  } else if (at >= thumbEnd) {
    Send(SB_PAGEDOWN, 0);
  } else {
    // The thumb follows the stylus until it lifts, wherever it moves.
    dragging_ = true;
    dragFrom_ = at;
    // Moves are measured from this press position and this pos, not step by step.
    dragStartPos_ = info_.pos;
    SetStylusCapture(Handle());
  }
}

LResult ScrollBar::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  if (msg == WM_MOUSEMOVE && dragging_) {
    const Rect thumb = ThumbRect();
    // The room is recomputed from the current thumb, whose length may have changed after the
    // parent's SetInfo.
    const int room = Length() - 2 * Arrow() - (vertical_ ? thumb.Height() : thumb.Width());
    const int moved = Along(PointFromParam(l)) - dragFrom_;
    const int limit = info_.Limit();
    // Moving 20 pixels over room 80 with Limit 40 adds 10 to the starting position; the result
    // stays within 0 .. Limit.
    const int pos =
        room > 0 ? std::clamp(dragStartPos_ + static_cast<int>(static_cast<long long>(moved) * limit / room), 0, limit)
                 : dragStartPos_;
    // Only changes are sent; info_ follows only if the parent calls SetInfo.
    if (pos != info_.pos) Send(SB_THUMBTRACK, pos);
    return 0;
  }
  return Window::WindowProc(msg, w, l);
}

void ScrollBar::OnLButtonUp(Point) {
  if (!dragging_) return;
  dragging_ = false;
  ReleaseStylusCapture(Handle());
  // Carries whatever position the parent last set during the drag.
  Send(SB_THUMBPOSITION, info_.pos);
}

void ScrollBar::Draw(DeviceContext& dc) {
  const Rect c = ClientRect();
  dc.FillSolidRect(c, kFaceColor);
  const int arrow = Arrow();
  const Rect back = vertical_ ? Rect{0, 0, c.right, arrow} : Rect{0, 0, arrow, c.bottom};
  const Rect forward =
      vertical_ ? Rect{0, c.bottom - arrow, c.right, c.bottom} : Rect{c.right - arrow, 0, c.right, c.bottom};
  for (const Rect& r : {back, forward}) dc.FrameRect(r, Brush(kShadowColor));
  DrawArrow(dc, back, vertical_, false);
  DrawArrow(dc, forward, vertical_, true);
  const Rect thumb = ThumbRect();
  if (!thumb.IsEmpty()) {
    dc.FillSolidRect(thumb, kWindowColor);
    dc.FrameRect(thumb, Brush(kShadowColor));
  }
}

ScrollNeed NeededScrollBars(Size view, Size content, bool allowHorizontal, bool allowVertical) {
  ScrollNeed need;
  need.horizontal = allowHorizontal && content.cx > view.cx;
  // The vertical test allows for a horizontal bar, and the horizontal one is retested once the
  // vertical bar takes width: view 100x100, content 95x120 needs vertical, then horizontal because
  // 95 > 89.
  need.vertical = allowVertical && content.cy > view.cy - (need.horizontal ? kScrollBarThickness : 0);
  if (need.vertical && !need.horizontal)
    need.horizontal = allowHorizontal && content.cx > view.cx - kScrollBarThickness;
  return need;
}

int ScrollTarget(const ScrollInfo& info, unsigned code, int thumbPos, int line, int page) {
  int pos = info.pos;
  switch (code) {
    case SB_LINEUP:
      pos -= line;
      break;
    case SB_LINEDOWN:
      pos += line;
      break;
    case SB_PAGEUP:
      pos -= page;
      break;
    case SB_PAGEDOWN:
      pos += page;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      pos = thumbPos;
      break;
    default:
      break;
  }
  return std::clamp(pos, 0, info.Limit());
}

std::optional<ScrollInfo> RowScrollInfo(int top, int count, int clientHeight, int rowHeight) {
  // Page is the whole rows inside the height less two border pixels, at least 1: height 102 with
  // rows of 20 gives 5; max is the row count.
  const ScrollInfo info{top, std::max(1, (clientHeight - 2) / std::max(1, rowHeight)), count};
  if (!info.Scrolls()) return std::nullopt;
  return info;
}

void ScrollBars::Place(std::unique_ptr<ScrollBar>& bar, bool vertical, const Rect& rect,
                       const std::optional<ScrollInfo>& info) {
  // A bar that is not needed is only hidden, so it is reused on the next Update.
  const bool show = info && info->Scrolls() && !rect.IsEmpty();
  if (!show) {
    if (bar) bar->Show(false);
    return;
  }
  if (!bar) {
    bar = std::make_unique<ScrollBar>(vertical);
    bar->Create(u"ScrollBar", u"", 0, rect, &owner_, 0);
  }
  bar->Move(rect);
  bar->SetInfo(*info);
  bar->Show(true);
}

void ScrollBars::Update(const Rect& area, const std::optional<ScrollInfo>& horizontal,
                        const std::optional<ScrollInfo>& vertical) {
  const bool h = horizontal && horizontal->Scrolls(), v = vertical && vertical->Scrolls();
  const int t = kScrollBarThickness;
  // Each bar gives up the thickness at its far end when the other bar has an extent that scrolls,
  // leaving the corner square free.
  Place(horizontal_, false, {area.left, area.bottom - t, area.right - (v ? t : 0), area.bottom}, horizontal);
  Place(vertical_, true, {area.right - t, area.top, area.right, area.bottom - (h ? t : 0)}, vertical);
  const Rect corner{area.right - t, area.bottom - t, area.right, area.bottom};
  // Goes by the bars' actual visibility after Place, which also hides a bar whose rectangle is
  // empty.
  if (!(HorizontalShown() && VerticalShown())) {
    if (corner_) corner_->Show(false);
    return;
  }
  if (!corner_) {
    corner_ = std::make_unique<ScrollCorner>();
    corner_->Create(u"ScrollCorner", u"", 0, corner, &owner_, 0);
  }
  corner_->Move(corner);
  corner_->Show(true);
}

void ScrollCorner::Draw(DeviceContext& dc) {
  dc.FillSolidRect(ClientRect(), kFaceColor);
}

}  // namespace platform::ui
