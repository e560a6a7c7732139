/*
 * Dialect A's lines for sign-in, cancellation, the fifth request, maximum volume, code download
 * and the account queries. Each is built as a field list and handed to the inherited Exchange with
 * a reply size and a test of the reply text. Most lines put the password right after the account.
 * Order sending, logout, request 17 and the reserved calls stay as the live dialect has them.
 */
#include "trading/TradeApiA.h"

namespace trading {

namespace {
WString W(WStringView v) {
  return WString(v);
}
}  // namespace

int CTradeApiA::Login(WString& out) {
  // Unlike the live dialect, the second field is "0" rather than "2".
  return Exchange({u"0", u"0", account, password, u""}, kSmallReply, SuccessWord(kWordSuccess), out);
}

int CTradeApiA::CancelOrder(WStringView, WStringView, WStringView, WStringView, WStringView, WStringView,
                            WStringView text7, WStringView, WStringView, WStringView, WString& out) {
  return Exchange({u"2", account, password, W(text7), u""}, kSmallReply, {ReplyTest::kNone, {}, false}, out);
}

// Kept apart so dialect B can send the same line under its own reply test; a nonzero flag gives
// "1" and zero gives "2".
Fields CTradeApiA::Request5Line(int flag, WStringView text1, WStringView text2) const {
  return {u"5", flag ? u"1" : u"2", account, W(text1), W(text2), u""};
}

int CTradeApiA::Request5(int flag, WStringView text1, WStringView text2, WString& out) {
  return Exchange(Request5Line(flag, text1, text2), kSmallReply, SuccessWord(kWordCancelled), out);
}

int CTradeApiA::QueryMaxVolume(WStringView contract, int directionIndex, int offsetIndex, WStringView extra,
                               WString& out) {
  WString offset, direction;
  // The codes come from the virtual mappers, so directionIndex 1 with offsetIndex 2 puts "2" and
  // then "4" after the contract.
  OffsetCode(offset, offsetIndex);
  DirectionCode(direction, directionIndex);
  return Exchange({u"200", account, password, W(contract), direction, offset, W(extra), u""}, kSmallReply,
                  {ReplyTest::kFailureWordRefuses, kWordFailure, false}, out);
}

int CTradeApiA::DownloadCodes(WString& out) {
  // The code list is read with its own reply size rather than the large one that the live dialect
  // uses.
  return Exchange({u"16", account, password, u""}, kCodeListReply, FailureWord(), out);
}

int CTradeApiA::QueryFunds(WString& out) {
  return Exchange({u"14", account, password, u""}, kLargeReply, FailureWord(true), out);
}

int CTradeApiA::QueryOrders(WString& out) {
  return Exchange({u"11", account, password, u""}, kLargeReply, FailureWord(true), out);
}

int CTradeApiA::QueryPositions(WString& out) {
  return Exchange({u"13", account, password, u""}, kLargeReply, FailureWord(true), out);
}

int CTradeApiA::QueryTodayDeals(WString& out) {
  return Exchange({u"12", account, password, u"0", u""}, kLargeReply, FailureWord(true), out);
}

int CTradeApiA::QueryHistoryDeals(WStringView startDate, WStringView endDate, WString& out) {
  return Exchange({u"120", account, password, u"0 ", u" ", W(startDate), W(endDate), u""}, kLargeReply,
                  SuccessWord(kWordDealPriceFull, true), out);
}

}  // namespace trading
