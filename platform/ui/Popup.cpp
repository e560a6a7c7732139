/*
 * Keeps a per-thread chain of open pop-ups: Open pushes onto it, and Closed restores the previous
 * one only when the closing pop-up is the innermost.
 */
#include "platform/ui/Popup.h"

namespace platform::ui {

namespace {
thread_local Popup* tActive = nullptr;
}

Popup::~Popup() {
  Closed();
}

Popup* Popup::Active() {
  return tActive;
}

void Popup::Open(Popup* parentPopup) {
  if (open_) return;
  previous_ = parentPopup ? parentPopup : tActive;
  tActive = this;
  open_ = true;
}

void Popup::Closed() {
  if (!open_) return;
  open_ = false;
  if (tActive == this) tActive = previous_;
}

}  // namespace platform::ui
