#pragma once
// The base of every dialog that receives quote data: a dialog that also
// takes the five data callbacks of a quote client's connections.
#include "platform/ui/Dialog.h"
#include "session/DataCallbacks.h"

namespace session {

class CMyDataDialog : public platform::ui::Dialog, public DataCallbacks {
 public:
  CMyDataDialog(int templateId, platform::ui::Window* parent);
  ~CMyDataDialog() override;
};

}  // namespace session
