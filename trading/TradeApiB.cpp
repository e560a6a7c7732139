/*
 * Dialect B keeps dialect A's sign-in, maximum-volume, code-download and account-query lines. It
 * replaces the cancellation, the fifth request and both deal queries, and adds requests 17, 28, 29
 * and 30, again as field lists passed to Exchange.
 */
#include "trading/TradeApiB.h"

namespace trading {

namespace {
WString W(WStringView v) {
  return WString(v);
}
// A test of kind kNone, under which the result is -1 whatever the reply holds; the reply still
// reaches out.
const ReplyTest kNoTest{ReplyTest::kNone, {}, false};
}  // namespace

int CTradeApiB::CancelOrder(WStringView text1, WStringView text2, WStringView text3, WStringView text4,
                            WStringView text5, WStringView text6, WStringView text7, WStringView text8,
                            WStringView text9, WStringView text10, WString& out) {
  // After the password comes text6, then text1 to text3, an empty field, text4 and text5, and only
  // then the order number (text7) and the remaining texts.
  return Exchange({u"2", account, password, W(text6), W(text1), W(text2), W(text3), u"", W(text4), W(text5), W(text7),
                   W(text8), W(text9), W(text10), u""},
                  kSmallReply, SuccessWord(kWordCancelled), out);
}

int CTradeApiB::Request5(int flag, WStringView text1, WStringView text2, WString& out) {
  // The same line as dialect A, judged by no reply word.
  return Exchange(Request5Line(flag, text1, text2), kSmallReply, kNoTest, out);
}

int CTradeApiB::Request17(WStringView text1, WString& out) {
  return Exchange({u"17", account, password, u"", W(text1), u""}, kSmallReply, kNoTest, out);
}

int CTradeApiB::QueryTodayDeals(WString& out) {
  // Unlike dialect A, no "0" field follows the password.
  return Exchange({u"12", account, password, u""}, kLargeReply, FailureWord(true), out);
}

int CTradeApiB::QueryHistoryDeals(WStringView startDate, WStringView endDate, WString& out) {
  return Exchange({u"120", account, password, u" ", u" ", W(startDate), W(endDate), u""}, kLargeReply,
                  SuccessWord(kWordDealPrice, true), out);
}

int CTradeApiB::Request28(WStringView text1, WStringView text2, WStringView text3, WStringView text4, WStringView text5,
                          WStringView text6, WString& out) {
  // This request carries no password.
  return Exchange({u"28", account, W(text1), W(text2), W(text3), W(text4), W(text5), W(text6), u""}, kLargeReply,
                  FailureWord(true), out);
}

int CTradeApiB::Request29(WStringView text1, WStringView text2, WStringView text3, WString& out) {
  // The one line judged by a kFailureWordInHead test rather than by FailureWord.
  return Exchange({u"29", account, password, W(text1), W(text2), W(text3), u""}, kLargeReply,
                  {ReplyTest::kFailureWordInHead, kWordFailure, true}, out);
}

int CTradeApiB::Request30(WString& out) {
  return Exchange({u"30", account, password, u""}, kLargeReply, FailureWord(true), out);
}

}  // namespace trading
