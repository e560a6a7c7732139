#pragma once
// Pop-up windows (a combo box's list, pop-up menus) close when the stylus
// lands outside them. The input router asks the open pop-up first.
#include "platform/ui/Window.h"

namespace platform::ui {

class Popup : public Window {
 public:
  ~Popup() override;
  // Closes the pop-up without a choice.
  virtual void Dismiss() = 0;
  // The innermost open pop-up of this thread, if any.
  static Popup* Active();
  bool TakesForeground() const override { return false; }

  // Makes it the active pop-up (after parentPopup, or the one active now).
  void Open(Popup* parentPopup);
  void Closed();

 protected:
  void OnDestroy() override { Closed(); }

 private:
  Popup* previous_ = nullptr;
  bool open_ = false;
};

}  // namespace platform::ui
