#include "trading/dialogs/TradeAboutDlg.h"

#include "resources/OrlinthResources.h"

namespace trading {

void CTradeAboutDlg::Draw(platform::DeviceContext& dc) {
  // The platform's windows carry no icon: the box paints the program's.
  resources::DrawOrlinthIcon(dc, 128, resources::kAboutIconRect);
}

}  // namespace trading
