#pragma once
// The second further dialect: shares most lines with dialect A, sends the
// whole order description with a cancellation and carries three more queries.
#include "trading/TradeApiA.h"

namespace trading {

class CTradeApiB : public CTradeApiA {
 public:
  int CancelOrder(WStringView text1, WStringView text2, WStringView text3, WStringView text4, WStringView text5,
                  WStringView text6, WStringView text7, WStringView text8, WStringView text9, WStringView text10,
                  WString& out) override;
  // The reply is handed back but the result is always -1.
  int Request5(int flag, WStringView text1, WStringView text2, WString& out) override;
  int Request17(WStringView text1, WString& out) override;
  int QueryTodayDeals(WString& out) override;
  int QueryHistoryDeals(WStringView startDate, WStringView endDate, WString& out) override;
  int Request28(WStringView text1, WStringView text2, WStringView text3, WStringView text4, WStringView text5,
                WStringView text6, WString& out) override;
  int Request29(WStringView text1, WStringView text2, WStringView text3, WString& out) override;
  int Request30(WString& out) override;
};

}  // namespace trading
