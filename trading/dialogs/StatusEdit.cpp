#include "trading/dialogs/StatusEdit.h"

#include <utility>

#include "platform/ui/MessageBox.h"
#include "platform/ui/Ui.h"

namespace trading {

namespace ui = platform::ui;

platform::WString CStatusEdit::SetCaption(const platform::WString& caption) {
  return std::exchange(caption_, caption);
}

int CStatusEdit::SetNumber(int number) {
  return std::exchange(number_, number);
}

void CStatusEdit::OnLButtonDown(platform::Point) {
  // A tap while another program is in front is not for this line.
  if (ui::GetFocus() == 0) return;
  const platform::WString text = Text();
  if (!text.empty()) ui::MessageBox(this, text, caption_, ui::MB_OK);
  if (ui::Window* parent = Parent()) ui::SetFocusWindow(parent->Handle());
}

}  // namespace trading
