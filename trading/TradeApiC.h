#pragma once
// The live dialect of the trading protocol: the implementation the program
// creates at start-up.
#include "trading/TradeApi.h"

namespace trading {

class CTradeApiC : public CTradeApi {
 public:
  int Login(WString& out) override;
  int SendOrder(WStringView contract, WStringView quantity, WStringView price, int directionIndex, int offsetIndex,
                WString& out) override;
  int CancelOrder(WStringView text1, WStringView text2, WStringView text3, WStringView text4, WStringView text5,
                  WStringView text6, WStringView text7, WStringView text8, WStringView text9, WStringView text10,
                  WString& out) override;
  int Request5(int flag, WStringView text1, WStringView text2, WString& out) override;
  int Logout(WString& out) override;
  int ReservedA(WString& out) override;
  int ReservedB(WString& out) override;
  int QueryMaxVolume(WStringView contract, int directionIndex, int offsetIndex, WStringView extra,
                     WString& out) override;
  int DownloadCodes(WString& out) override;
  int Request17(WStringView text1, WString& out) override;
  int QueryFunds(WString& out) override;
  int QueryOrders(WString& out) override;
  int QueryPositions(WString& out) override;
  int QueryTodayDeals(WString& out) override;
  int QueryHistoryDeals(WStringView startDate, WStringView endDate, WString& out) override;
  // Index 0 is buy ("1"), any other sell ("2").
  WString& DirectionCode(WString& result, int index) override;
  // Index 0 opens ("1"), 1 closes ("2"), any other closes today's position ("4").
  WString& OffsetCode(WString& result, int index) override;
};

}  // namespace trading
