#pragma once
// The column dialog: all captions on the left, the chosen columns in order
// on the right, both headed by "名称" (the name column, which cannot be
// chosen, removed or moved). Saving writes the chosen ids into the columns
// in place.
#include "platform/ui/Dialog.h"
#include "screens/CQuoteColumns.h"

namespace platform::ui {
class ListBox;
}

namespace screens {

class CSetTitleDialog : public platform::ui::Dialog {
 public:
  static constexpr int kAllList = 1024, kChosenList = 1023;
  static constexpr int kAdd = 1037, kRemove = 1038, kUp = 1039, kDown = 1030, kReset = 1029, kSave = 1040,
                       kCancel = 1041;

  CSetTitleDialog(CQuoteColumns& columns, platform::ui::Window* parent);

  void OnAdd();
  void OnRemove();
  void OnUp();
  void OnDown();
  void OnReset();
  void OnSave();
  void OnCancelButton();

 protected:
  bool OnInitDialog() override;
  void OnSize(platform::ui::WParam type, int cx, int cy) override;

 private:
  platform::ui::ListBox* All() const;
  platform::ui::ListBox* Chosen() const;
  void Swap(int a, int b);

  CQuoteColumns& columns_;
};

}  // namespace screens
