// The order screen's arithmetic: steppers, the offset an exchange accepts,
// the side that closes a position, the largest quantity and the quote port.
#include <gtest/gtest.h>

#include <limits>

#include "platform/base/CodePage.h"
#include "trading/OrderEntry.h"
#include "trading/TickTable.h"

namespace trading {
namespace {

TEST(OrderEntry, QuantityStepperStaysPositiveAndWithinRange) {
  struct Case {
    const char16_t* text;
    bool up;
    const char16_t* expected;
  } cases[] = {
      {u"1", false, u"1"},                     // 1 minus stays 1
      {u"0", false, u"1"},                     // 0 minus gives 1
      {u"abc", true, u"1"},                    // no number plus gives 1
      {u"", false, u"1"},                      //
      {u"7", true, u"8"},                      //
      {u"7", false, u"6"},                     //
      {u"-5", true, u"1"},                     //
      {u"12lots", true, u"13"},                // the leading number counts
      {u"2147483647", true, u"2147483647"},    // at the integer limit it stays there
      {u"99999999999", false, u"2147483647"},  // beyond the limit reads as the limit
  };
  for (const auto& c : cases)
    EXPECT_EQ(StepQuantity(c.text, c.up), c.expected) << platform::WideToUtf8(c.text) << (c.up ? " +" : " -");
}

TEST(OrderEntry, PriceStepperKeepsTwoDecimalsOrNone) {
  struct Case {
    const char16_t* text;
    double step;
    bool up;
    const char16_t* expected;
  } cases[] = {
      {u"0", 1.0, false, u"0"},                           // never below 0
      {u"0.3", 1.0, false, u"0"},                         //
      {u"100", 0.5, true, u"100.50"},                     //
      {u"100.50", 0.5, true, u"101"},                     // ".00" is dropped
      {u"abc", 1.0, true, u"1"},                          // no number reads as 0
      {u"3800", 1.0, false, u"3799"},                     //
      {u"2315.4", 0.2, true, u"2315.60"},                 // not rounded to the grid
      {u"1234567890123456", 1.0, true, u"123456789013"},  // only 12 characters are read
  };
  for (const auto& c : cases) EXPECT_EQ(StepPrice(c.text, c.step, c.up), c.expected) << platform::WideToUtf8(c.text);
}

TEST(OrderEntry, PriceStepsComeFromTheTickTableByProductLetters) {
  // 6-byte records: letters (4, zero-padded), step in hundredths.
  std::string bytes;
  for (auto [letters, step] : {std::pair{"cu", 1000}, std::pair{"sr", 100}, std::pair{"a", 50}}) {
    std::string r(6, '\0');
    r.replace(0, std::string(letters).size(), letters);
    r[4] = static_cast<char>(step & 0xFF);
    r[5] = static_cast<char>(step >> 8);
    bytes += r;
  }
  CTickTable table;
  table.Parse(bytes);
  EXPECT_EQ(StepPrice(u"3800", table.LookupPriceStep(u"SR805"), true), u"3801");  // SR805 steps by sr
  EXPECT_EQ(StepPrice(u"61500", table.LookupPriceStep(u"cu0805"), true), u"61510");
  EXPECT_EQ(StepPrice(u"100", table.LookupPriceStep(u"a0809"), true), u"100.50");
  EXPECT_EQ(StepPrice(u"100", table.LookupPriceStep(u"zz0805"), true), u"101") << "no entry steps by 1";
}

TEST(OrderEntry, CloseTodayIsSentOnlyOnExchangeZero) {
  for (uint16_t exchange : {0, 1, 2, 4}) {
    EXPECT_EQ(EffectiveOffset(kCloseToday, exchange), exchange == 0 ? kCloseToday : kClose) << exchange;
    EXPECT_EQ(EffectiveOffset(kOpen, exchange), kOpen);
    EXPECT_EQ(EffectiveOffset(kClose, exchange), kClose);
  }
}

TEST(OrderEntry, APositionIsClosedByTheOtherSide) {
  EXPECT_EQ(CloseDirection(u"买"), kSell);
  EXPECT_EQ(CloseDirection(u"卖出"), kBuy);
  EXPECT_EQ(CloseDirection(u"买卖"), kBuy) << "a sell in the text wins";
  EXPECT_EQ(CloseDirection(u"多头"), std::nullopt);
  EXPECT_EQ(CloseDirection(u""), std::nullopt);
}

TEST(OrderEntry, MaximumVolumeReadsTheLeadingNumberWithoutOverflow) {
  EXPECT_EQ(ParseMaxVolume(u"42;可委托数量"), 42);
  EXPECT_EQ(ParseMaxVolume(u" -3"), -3);
  EXPECT_EQ(ParseMaxVolume(u"99999999999999999999"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(ParseMaxVolume(u"-99999999999999999999"), std::numeric_limits<int32_t>::min());
  // No figure at all reads as none allowed, not as "keep the last one".
  EXPECT_EQ(ParseMaxVolume(u"查询失败"), 0);
  EXPECT_EQ(ParseMaxVolume(u""), 0);
  EXPECT_EQ(ParseMaxVolume(u"-"), 0);
}

TEST(OrderEntry, AQuotePortOutsideItsRangeIsNoPort) {
  EXPECT_EQ(QuotePort(0), 0);
  EXPECT_EQ(QuotePort(8000), 8000);
  EXPECT_EQ(QuotePort(65535), 65535);
  EXPECT_EQ(QuotePort(65536 + 8000), std::nullopt) << "would wrap to 8000";
  EXPECT_EQ(QuotePort(-1), std::nullopt);
}

}  // namespace
}  // namespace trading
