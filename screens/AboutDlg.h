#pragma once
// The about box: the text of "About.txt" from the program folder in a
// read-only edit box over the whole dialog, with an upright and a sideways
// template.
#include "platform/ui/Dialog.h"

namespace screens {

enum AboutDialogIds : int { IDD_ABOUT = 167, IDD_ABOUT_SIDEWAYS = 168, IDC_ABOUT_TEXT = 1042 };

class CAboutDLG : public platform::ui::Dialog {
 public:
  explicit CAboutDLG(platform::ui::Window* parent = nullptr);

  // The command handler of both menus: the box without a parent, modally.
  static void Run();

 protected:
  bool OnInitDialog() override;
};

}  // namespace screens
