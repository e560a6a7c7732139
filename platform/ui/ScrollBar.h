#pragma once
// Scroll bars of the list controls: a bar is a child window along the
// right (vertical) or bottom (horizontal) edge of its control, with an arrow
// at each end and a thumb in the trough between. A tap on an arrow moves by a
// line, a tap on the trough by a page towards it, and a drag of the thumb
// follows the stylus; each step reaches the control as WM_VSCROLL or
// WM_HSCROLL with an SB_ code (SB_THUMBTRACK while dragging, SB_THUMBPOSITION
// when the stylus lifts, the position in the high word), as a control's own
// bars would send it. The control decides what scrolls and hands the bar its
// extent back.
#include <memory>
#include <optional>

#include "platform/ui/Window.h"

namespace platform::ui {

constexpr int kScrollBarThickness = 11;

class ScrollBar : public Window {
 public:
  explicit ScrollBar(bool vertical) : vertical_(vertical) {}
  bool IsVertical() const { return vertical_; }
  void SetInfo(const ScrollInfo& info);
  const ScrollInfo& Info() const { return info_; }
  // The thumb in the bar's client coordinates.
  Rect ThumbRect() const;
  void Draw(DeviceContext& dc) override;

 protected:
  void OnLButtonDown(Point p) override;
  void OnLButtonDblClk(Point p) override { OnLButtonDown(p); }
  void OnLButtonUp(Point p) override;
  LResult WindowProc(std::uint32_t msg, WParam w, LParam l) override;

 private:
  int Along(Point p) const { return vertical_ ? p.y : p.x; }
  int Length() const { return vertical_ ? ClientRect().Height() : ClientRect().Width(); }
  int Arrow() const;
  void Send(unsigned code, int pos);
  bool vertical_;
  ScrollInfo info_;
  bool dragging_ = false;
  int dragFrom_ = 0;      // where along the bar the stylus took the thumb
  int dragStartPos_ = 0;  // the position then
};

// Which bars a control needs: content and view in pixels. A bar along one
// edge narrows the view for the other, so a horizontal bar can make the
// vertical one needed and the other way round.
struct ScrollNeed {
  bool horizontal = false;
  bool vertical = false;
};
ScrollNeed NeededScrollBars(Size view, Size content, bool allowHorizontal, bool allowVertical);

// The position an SB_ code asks for, from `info`, a line and a page; thumbPos
// for the thumb codes. Clamped to 0 .. info.Limit().
int ScrollTarget(const ScrollInfo& info, unsigned code, int thumbPos, int line, int page);

// The extent of a list of rows drawn between one-pixel borders (list boxes,
// a combo box's open list); none when every row fits.
std::optional<ScrollInfo> RowScrollInfo(int top, int count, int clientHeight, int rowHeight);

// The square between a control's two bars, where neither reaches: a child of
// its own, so that what the control draws under it (the row cut by the
// bottom edge) never shows there.
class ScrollCorner : public Window {
 public:
  void Draw(DeviceContext& dc) override;
};

// A control's pair of bars: created when first needed, shown, placed and
// filled by Update, with the corner square between them when both show.
class ScrollBars {
 public:
  explicit ScrollBars(Window& owner) : owner_(owner) {}
  // area: the part of the owner's client area the bars run along (its right
  // and bottom edges). A bar shows when it is given an extent that scrolls.
  void Update(const Rect& area, const std::optional<ScrollInfo>& horizontal, const std::optional<ScrollInfo>& vertical);
  bool HorizontalShown() const { return horizontal_ && horizontal_->IsVisible(); }
  bool VerticalShown() const { return vertical_ && vertical_->IsVisible(); }

 private:
  void Place(std::unique_ptr<ScrollBar>& bar, bool vertical, const Rect& rect, const std::optional<ScrollInfo>& info);
  Window& owner_;
  std::unique_ptr<ScrollBar> horizontal_;
  std::unique_ptr<ScrollBar> vertical_;
  std::unique_ptr<ScrollCorner> corner_;
};

}  // namespace platform::ui
