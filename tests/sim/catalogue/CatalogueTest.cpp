// The catalogue keeps the cases the clients are tested on, and writes its
// contracts the way each exchange and the trading client expect.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "sim/catalogue/Catalogue.h"
#include "trading/ContractFiles.h"

namespace {

std::string Gbk(const std::string& utf8) {
  return platform::WideToGbkBytes(platform::Utf8ToWide(utf8));
}

bool AllOf(const std::string& s, int (*test)(int)) {
  for (char c : s)
    if (!test(static_cast<unsigned char>(c))) return false;
  return !s.empty();
}

TEST(Catalogue, KeepsTheCasesTheClientsAreTestedOn) {
  std::set<int> decimals;
  bool levelTwo = false;
  for (const auto& i : sim::Instruments()) {
    decimals.insert(i.priceDecimals);
    const std::string name = Gbk(i.name);
    for (size_t k = 0; k + 1 < name.size(); ++k) {
      const auto lead = static_cast<unsigned char>(name[k]);
      if (lead < 0x80) continue;
      levelTwo = levelTwo || (lead >= 0xD8 && lead <= 0xF7);
      ++k;
    }
  }
  EXPECT_EQ(decimals, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(levelTwo) << "an instrument name with a character of the second level";

  // Products whose letters begin one another's, and a 郑 contract whose
  // month has three digits.
  ASSERT_NE(sim::FindContract("a0805"), nullptr);
  ASSERT_NE(sim::FindContract("ag0805"), nullptr);
  ASSERT_NE(sim::FindContract("SR805"), nullptr);
  EXPECT_EQ(sim::FindContract("SR805")->exchange, sim::kExchangeZhengzhou);

  // The seven commodity buttons keep their lists, each with instruments.
  const auto& first = sim::MenuGroups().front();
  EXPECT_EQ(first.tag, 0);
  const char* buttons[] = {"沪铜", "沪铝", "沪锌", "燃油", "黄金", "钢材", "天胶"};
  ASSERT_GE(first.lists.size(), 7u);
  for (size_t b = 0; b < 7; ++b) {
    EXPECT_STREQ(first.lists[b].name, buttons[b]);
    EXPECT_FALSE(sim::ListInstruments(first.lists[b], 30).empty()) << buttons[b];
  }
  for (const auto& g : sim::MenuGroups())
    for (const auto& l : g.lists) EXPECT_FALSE(sim::ListInstruments(l, 30).empty()) << l.name;
}

TEST(Catalogue, ContractsAreWrittenAsTheirExchangeWritesThemAndPricedOnTheirTick) {
  std::set<std::string> tradeCodes;
  for (const auto& i : sim::Instruments()) {
    SCOPED_TRACE(i.tradeCode);
    const sim::ProductDef& p = sim::Products()[i.product];
    const sim::MarketDef* market = sim::FindMarket(i.market);
    ASSERT_NE(market, nullptr);
    EXPECT_EQ(i.exchange, market->exchange);
    // The trading client looks the contract up in this very market.
    EXPECT_EQ(trading::QuoteMarketOfExchange(static_cast<uint16_t>(i.exchange)), i.market);
    EXPECT_TRUE(tradeCodes.insert(i.tradeCode).second) << "trading codes are unique over all markets";

    // Lower-case letters on 沪 and 连, upper-case on 郑 and 金; the month has
    // three digits on 郑 and four elsewhere.
    const std::string letters = p.letters;
    const bool upper = i.exchange == sim::kExchangeZhengzhou || i.exchange == sim::kExchangeFinancial;
    EXPECT_TRUE(AllOf(letters, upper ? isupper : islower)) << letters;
    EXPECT_LE(letters.size(), 3u) << "the trading client compares at most three letters";
    ASSERT_EQ(i.tradeCode.rfind(letters, 0), 0u);
    const std::string month = i.tradeCode.substr(letters.size());
    EXPECT_TRUE(AllOf(month, isdigit));
    EXPECT_EQ(month.size(), i.exchange == sim::kExchangeZhengzhou ? 3u : 4u);
    EXPECT_LE(i.tradeCode.size(), 8u);
    EXPECT_LE(i.quoteCode.size(), 8u);
    EXPECT_LE(Gbk(i.name).size(), 16u);
    EXPECT_LE(Gbk(std::string(p.letters) + " " + p.name).size(), 16u) << "the product catalogue's text";

    // The step is a whole number of hundredths, and the settlement and both
    // limits lie on it, at least a few steps apart.
    int64_t unit = 1;
    for (int d = 0; d < i.priceDecimals; ++d) unit *= 10;
    EXPECT_GT(sim::TickHundredths(p), 0);
    EXPECT_EQ(int64_t{sim::TickHundredths(p)} * unit, int64_t{i.tickSize} * 100);
    for (int32_t price : {i.basePrice, i.limitUp, i.limitDown}) EXPECT_EQ(price % i.tickSize, 0) << price;
    EXPECT_LE(i.limitDown + 3 * i.tickSize, i.basePrice);
    EXPECT_LE(i.basePrice + 3 * i.tickSize, i.limitUp);
  }
}

TEST(Catalogue, PricesAreWrittenAndReadWithTheirDecimals) {
  struct Format {
    int64_t scaled;
    uint8_t decimals;
    const char* text;
  } formats[] = {{66200, 0, "66200"}, {23154, 1, "2315.4"}, {100120, 3, "100.120"}, {5, 4, "0.0005"}, {0, 2, "0.00"}};
  for (const auto& f : formats) EXPECT_EQ(sim::FormatPrice(f.scaled, f.decimals), f.text);

  struct Parse {
    const char* text;
    uint8_t decimals;
    bool ok;
    int64_t scaled;
  } parses[] = {
      {"2315.4", 1, true, 23154}, {"2315.40", 1, true, 23154}, {"2315", 1, true, 23150},
      {"2315.", 1, true, 23150},  {"1.56", 4, true, 15600},    {"66200.0", 0, true, 66200},
      {"2315.45", 1, false, 0},  // finer than its decimals
      {"", 0, false, 0},          {".", 0, false, 0},          {"1.2.3", 2, false, 0},
      {"-5", 0, false, 0},        {"1e3", 0, false, 0},        {"1234567890123", 0, false, 0},  // longer than any price
  };
  for (const auto& p : parses) {
    int64_t scaled = -1;
    EXPECT_EQ(sim::ParsePrice(p.text, p.decimals, scaled), p.ok) << p.text;
    if (p.ok) {
      EXPECT_EQ(scaled, p.scaled) << p.text;
    }
  }
}

}  // namespace
