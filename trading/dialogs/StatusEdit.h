#pragma once
// The order screen's one-line status line: read-only, and a tap shows its
// whole text in a box, since an answer is often longer than the line.
#include "platform/base/Strings.h"
#include "platform/ui/Edit.h"

namespace trading {

class CStatusEdit : public platform::ui::Edit {
 public:
  // The title of the box a tap shows; returns the previous one.
  platform::WString SetCaption(const platform::WString& caption);
  const platform::WString& Caption() const { return caption_; }
  // A number kept for the owner; returns the previous one.
  int SetNumber(int number);

 protected:
  // Shows the text (nothing for an empty line), then hands the focus to the
  // dialog: the tap neither places a caret nor selects.
  void OnLButtonDown(platform::Point p) override;
  // Only a tap going down opens the box: the second tap of a double tap
  // opens no second one, nor places a caret.
  void OnLButtonDblClk(platform::Point) override {}

 private:
  platform::WString caption_;
  int number_ = 0;
};

}  // namespace trading
