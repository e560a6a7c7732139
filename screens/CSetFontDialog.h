#pragma once
// The font dialog: a family from the installed ones and a size of 6 to 15
// points, with a preview; the caller reads the edited description after 确定.
#include "platform/gfx/Font.h"
#include "platform/ui/Dialog.h"
#include "screens/ListFont.h"

namespace screens {

class CSetFontDialog : public platform::ui::Dialog {
 public:
  static constexpr int kFamilyCombo = 1080, kSizeCombo = 1079, kPreview = 1081, kFamilyLabel = 1082, kSizeLabel = 1054;
  static constexpr int kFirstSize = 6, kLastSize = 15;

  CSetFontDialog(const LogFontRecord& description, platform::ui::Window* parent);

  void GetLogFont(LogFontRecord& out) const { out = description_; }

  void OnFamilyChange();
  void OnSizeChange();

  // How often the preview font was made, the constructor's included.
  int PreviewsMade() const { return previewsMade_; }

 protected:
  bool OnInitDialog() override;

 private:
  void MakePreviewFont();
  void ShowPreview();
  int LogPixelsY() const;

  LogFontRecord description_;
  platform::Font preview_;
  int previewsMade_ = 0;
};

}  // namespace screens
