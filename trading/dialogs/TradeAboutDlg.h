#pragma once
// The trading client's about box: the program's icon, its name, the
// maker's contact lines and web address, and "确定".
#include "platform/ui/Dialog.h"

namespace trading {

inline constexpr int IDD_TRADE_ABOUT = 137;

class CTradeAboutDlg : public platform::ui::Dialog {
 public:
  explicit CTradeAboutDlg(platform::ui::Window* parent = nullptr) : Dialog(IDD_TRADE_ABOUT, parent) {}

 protected:
  void Draw(platform::DeviceContext& dc) override;
};

}  // namespace trading
