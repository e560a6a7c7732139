/*
 * Draws the shell's top band and decides whether the foreground window gets the ok button. Both
 * functions consider the foreground window only when its queue is the calling thread's, so another
 * thread's window leaves the band empty.
 */
#include "platform/ui/TitleBand.h"

#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Ui.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

Window* TitleBandOkTarget() {
  const WindowHandle fg = GetForegroundWindow();
  auto& reg = WindowRegistry::Instance();
  if (fg == 0 || reg.QueueOf(fg) != MessageQueue::CurrentIfAny()) return nullptr;
  Window* w = reg.Find(fg);
  return w && w->IsVisible() && w->TakesCaptionOk() ? w : nullptr;
}

Rect TitleBandOkRect(int screenWidth) {
  // A 28 by 20 box, 4 pixels in from the right and 3 from top and bottom: {208, 3, 236, 23} on a
  // 240-wide screen.
  return {screenWidth - 32, 3, screenWidth - 4, kTitleBandHeight - 3};
}

void DrawTitleBand(DeviceContext& dc, int screenWidth) {
  dc.FillSolidRect({0, 0, screenWidth, kTitleBandHeight}, kTitleBandColor);
  const WindowHandle fg = GetForegroundWindow();
  auto& reg = WindowRegistry::Instance();
  Window* front = reg.QueueOf(fg) == MessageQueue::CurrentIfAny() ? reg.Find(fg) : nullptr;
  if (!front || !front->IsVisible()) return;
  Window* okTarget = TitleBandOkTarget();
  const Rect ok = TitleBandOkRect(screenWidth);
  dc.SelectFont(Font::Default());
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(0xFFFFFF);
  if (!front->Text().empty()) {
    // The title stops 4 pixels short of the ok button when it shows, else short of the screen
    // edge.
    const int right = okTarget ? ok.left - 4 : screenWidth - 4;
    dc.DrawText(front->Text(), Rect{4, 0, right, kTitleBandHeight}, DtLeft | DtVCenter | DtSingleLine);
  }
  if (okTarget) {
    dc.FrameRect(ok, Brush(0xFFFFFF));
    dc.DrawText(u"ok", ok, DtCenter | DtVCenter | DtSingleLine);
  }
}

}  // namespace platform::ui
