/*
 * The live dialect's request lines. Sign-in, order sending and code download carry account and
 * password; the account queries and the maximum-volume line carry the account alone. Requests it
 * does not serve answer at once without an exchange: the fifth request with 0, and logout, the
 * reserved calls and request 17 with -1. DirectionCode and OffsetCode turn the screen's indexes
 * into the codes that the order and maximum-volume lines embed; being virtual, the same mapping
 * serves dialects A and B.
 */
#include "trading/TradeApiC.h"

namespace trading {

namespace {
WString W(WStringView v) {
  return WString(v);
}
}  // namespace

int CTradeApiC::Login(WString& out) {
  return Exchange({u"0", u"2", account, password, u""}, kSmallReply, SuccessWord(kWordSuccess), out);
}

int CTradeApiC::SendOrder(WStringView contract, WStringView quantity, WStringView price, int directionIndex,
                          int offsetIndex, WString& out) {
  WString offset, direction;
  OffsetCode(offset, offsetIndex);
  DirectionCode(direction, directionIndex);
  // For directionIndex 0 and offsetIndex 1, this sends "1", contract, quantity and price, then "1"
  // and "2", an empty field, account, password and a final empty field.
  return Exchange({u"1", W(contract), W(quantity), W(price), direction, offset, u"", account, password, u""},
                  kSmallReply, SuccessWord(kWordSuccess), out);
}

int CTradeApiC::CancelOrder(WStringView, WStringView, WStringView, WStringView, WStringView, WStringView,
                            WStringView text7, WStringView, WStringView, WStringView, WString& out) {
  // Only the order number (text7) is sent, as the ninth field after seven empty ones; every other
  // text is ignored.
  return Exchange({u"2", u"", u"", u"", u"", u"", u"", u"", W(text7)}, kSmallReply, SuccessWord(kWordCancelled), out);
}

int CTradeApiC::Request5(int, WStringView, WStringView, WString&) {
  // Returns 0 without an exchange and without touching out.
  return 0;
}
int CTradeApiC::Logout(WString&) {
  return -1;
}
int CTradeApiC::ReservedA(WString&) {
  return -1;
}
int CTradeApiC::ReservedB(WString&) {
  return -1;
}

int CTradeApiC::QueryMaxVolume(WStringView contract, int directionIndex, int offsetIndex, WStringView extra,
                               WString& out) {
  WString offset, direction;
  OffsetCode(offset, offsetIndex);
  DirectionCode(direction, directionIndex);
  return Exchange({u"200", account, W(contract), direction, offset, W(extra)}, kSmallReply,
                  {ReplyTest::kFailureWordRefuses, kWordFailure, false}, out);
}

int CTradeApiC::DownloadCodes(WString& out) {
  return Exchange({u"16", account, password, u""}, kLargeReply, FailureWord(), out);
}

int CTradeApiC::Request17(WStringView, WString&) {
  return -1;
}

int CTradeApiC::QueryFunds(WString& out) {
  return Exchange({u"14", u"2", account}, kLargeReply, FailureWord(true), out);
}

int CTradeApiC::QueryOrders(WString& out) {
  return Exchange({u"11", account, u"4", u""}, kLargeReply, FailureWord(true), out);
}

int CTradeApiC::QueryPositions(WString& out) {
  return Exchange({u"13", account, u""}, kLargeReply, FailureWord(true), out);
}

int CTradeApiC::QueryTodayDeals(WString& out) {
  return Exchange({u"12", account, u"0"}, kLargeReply, FailureWord(true), out);
}

int CTradeApiC::QueryHistoryDeals(WStringView startDate, WStringView endDate, WString& out) {
  return Exchange({u"120", account, u"400", W(startDate), W(endDate), u""}, kLargeReply,
                  SuccessWord(kWordDealPrice, true), out);
}

WString& CTradeApiC::DirectionCode(WString& result, int index) {
  result = index == 0 ? u"1" : u"2";
  return result;
}

WString& CTradeApiC::OffsetCode(WString& result, int index) {
  result = index == 0 ? u"1" : index == 1 ? u"2" : u"4";
  return result;
}

}  // namespace trading
