/*
 * Paints a static control's text; a Dialog parent supplies the background and may change the
 * colours in OnCtlColor before the fill and text.
 */
#include "platform/ui/Static.h"

#include "platform/ui/Dialog.h"
#include "platform/ui/Painting.h"

namespace platform::ui {

void Static::Draw(DeviceContext& dc) {
  CtlColors colors;
  auto* dialog = dynamic_cast<Dialog*>(Parent());
  if (dialog) colors.background = dialog->BackgroundColor();
  if (dialog) dialog->OnCtlColor(*this, colors);
  dc.FillSolidRect(ClientRect(), colors.brush ? *colors.brush : colors.background);
  dc.SetTextColor(IsEnabled() ? colors.text : kDisabledTextColor);
  dc.SetBkColor(colors.background);
  dc.SetBkMode(colors.transparentText ? BkMode::Transparent : BkMode::Opaque);
  // The low two style bits choose the alignment; any value other than SS_CENTER or SS_RIGHT draws
  // left-aligned.
  unsigned align = (Style() & 0x3) == SS_CENTER ? DtCenter : (Style() & 0x3) == SS_RIGHT ? DtRight : DtLeft;
  dc.DrawText(Text(), ClientRect(), align | DtWordBreak);
}

}  // namespace platform::ui
