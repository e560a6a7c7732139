#pragma once
// A further dialect of the trading protocol: every account-bound line carries
// the password, and the code download reads a larger reply. Nothing in the
// program selects it; it can take the live dialect's place.
#include "trading/TradeApiC.h"

namespace trading {

class CTradeApiA : public CTradeApiC {
 public:
  int Login(WString& out) override;
  // Sends the order number only; the reply is handed back but the result is
  // always -1, since this dialect's servers give no word to judge it by.
  int CancelOrder(WStringView text1, WStringView text2, WStringView text3, WStringView text4, WStringView text5,
                  WStringView text6, WStringView text7, WStringView text8, WStringView text9, WStringView text10,
                  WString& out) override;
  int Request5(int flag, WStringView text1, WStringView text2, WString& out) override;
  int QueryMaxVolume(WStringView contract, int directionIndex, int offsetIndex, WStringView extra,
                     WString& out) override;
  int DownloadCodes(WString& out) override;
  int QueryFunds(WString& out) override;
  int QueryOrders(WString& out) override;
  int QueryPositions(WString& out) override;
  int QueryTodayDeals(WString& out) override;
  int QueryHistoryDeals(WStringView startDate, WStringView endDate, WString& out) override;

 protected:
  Fields Request5Line(int flag, WStringView text1, WStringView text2) const;
};

}  // namespace trading
