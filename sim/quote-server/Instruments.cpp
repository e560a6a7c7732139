/*
 * Holds the quote server's fixed tables of markets, products and menu groups, and derives the
 * instrument list from the products. Each table is a function-local static, built on first call
 * and never changed afterwards, so the references and pointers handed out stay valid for the whole
 * run. Instruments() expands each product month into one instrument and sorts the result;
 * FindMarket and FindInstrument scan these tables linearly.
 */
#include "sim/quote-server/Instruments.h"

#include <algorithm>

namespace sim {

namespace {

// Day sessions of the commodity exchanges: a short break in the morning and a
// lunch break. The financial market opens earlier and closes later.
constexpr std::array<Session, 5> kCommoditySessions{{{540, 615}, {630, 690}, {810, 900}, {0, 0}, {0, 0}}};
// Minutes since midnight: 555 to 690 is 09:15 to 11:30 and 780 to 915 is 13:00 to 15:15; unused
// slots stay {0, 0}.
constexpr std::array<Session, 5> kFinancialSessions{{{555, 690}, {780, 915}, {0, 0}, {0, 0}, {0, 0}}};

std::vector<Instrument> BuildInstruments() {
  std::vector<Instrument> out;
  const auto& products = Products();
  for (size_t p = 0; p < products.size(); ++p) {
    const ProductDef& d = products[p];
    // Each month yields one instrument, so a product with three months gives three entries before
    // sorting.
    for (const char* month : d.months) {
      Instrument i;
      i.market = d.market;
      i.name = std::string(d.name) + month;
      // Codes join the prefix and the month as written: "sr" and "0705" give "sr0705". Prefixes
      // here have at most two letters, so with four-digit months the codes keep within the
      // header's 8 characters.
      i.tradeCode = std::string(d.tradePrefix) + month;
      i.quoteCode = std::string(d.quotePrefix) + month;
      i.priceDecimals = d.priceDecimals;
      // Every month of a product starts from the same base price, with no spread between months.
      i.basePrice = d.basePrice;
      i.tickSize = d.tickSize;
      i.product = p;
      out.push_back(std::move(i));
    }
  }
  // Sorting by quote code reorders products within a market. In market 1, C0705 comes before M0705
  // although 豆粕 precedes 玉米 in Products().
  std::stable_sort(out.begin(), out.end(), [](const Instrument& a, const Instrument& b) {
    if (a.market != b.market) return a.market < b.market;
    return a.quoteCode < b.quoteCode;
  });
  return out;
}

}  // namespace

const std::vector<MarketDef>& Markets() {
  static const std::vector<MarketDef> markets = {
      {0, "上海期货", 8, kCommoditySessions, 20070301},
      {1, "大连商品", 8, kCommoditySessions, 20070302},
      {2, "郑州商品", 8, kCommoditySessions, 20070303},
      {3, "金融期货", 8, kFinancialSessions, 20070304},
  };
  return markets;
}

const std::vector<ProductDef>& Products() {
  // Prices are scaled integers: 沪铜 in yuan per ton (0 decimals), 黄金 in
  // yuan per gram with 2 decimals, and so on; every decimal count from 0 to 4
  // occurs at least once.
  static const std::vector<ProductDef> products = {
      {0, "沪铜", "cu", "CU", 0, 66200, 10, {"0703", "0704", "0705", "0706"}},
      {0, "沪铝", "al", "AL", 0, 20150, 5, {"0703", "0704", "0705"}},
      {0, "沪锌", "zn", "ZN", 0, 27800, 5, {"0703", "0704", "0705"}},
      {0, "燃油", "fu", "FU", 0, 3120, 1, {"0704", "0705", "0706"}},
      {0, "黄金", "au", "AU", 2, 17850, 1, {"0706", "0712"}},
      {0, "钢材", "rb", "RB", 0, 3650, 1, {"0705", "0709"}},
      {0, "天胶", "ru", "RU", 0, 21400, 5, {"0704", "0705", "0706"}},
      {1, "豆一", "a", "A", 0, 2780, 1, {"0705", "0709"}},
      {1, "豆粕", "m", "M", 0, 2450, 1, {"0705", "0709"}},
      {1, "玉米", "c", "C", 0, 1620, 1, {"0705", "0709"}},
      {1, "豆油", "y", "Y", 0, 6540, 2, {"0705", "0709"}},
      {2, "强麦", "ws", "WS", 0, 1890, 1, {"0705", "0709"}},
      {2, "棉花", "cf", "CF", 0, 14300, 5, {"0705", "0709"}},
      {2, "白糖", "sr", "SR", 0, 3560, 1, {"0705", "0709"}},
      {3, "沪深300", "if", "IF", 1, 23154, 2, {"0703", "0706"}},
      {3, "五年国债", "tf", "TF", 3, 100125, 5, {"0706"}},
      {3, "欧元美元", "eu", "EU", 4, 13125, 1, {"0706"}},
  };
  return products;
}

const std::vector<MenuGroup>& MenuGroups() {
  // Group tags 0 to 2 feed the seven commodity buttons; the fourth group is
  // the financial market.
  static const std::vector<MenuGroup> groups = {
      {"上海期货",
       0,
       {{"沪铜", "SHCU.dat", 0, "CU"},
        {"沪铝", "SHAL.dat", 0, "AL"},
        {"沪锌", "SHZN.dat", 0, "ZN"},
        {"燃油", "SHFU.dat", 0, "FU"},
        {"黄金", "SHAU.dat", 0, "AU"},
        {"钢材", "SHRB.dat", 0, "RB"},
        {"天胶", "SHRU.dat", 0, "RU"}}},
      {"大连商品",
       1,
       {{"豆一", "DLA.dat", 1, "A"},
        {"豆粕", "DLM.dat", 1, "M"},
        {"玉米", "DLC.dat", 1, "C"},
        {"豆油", "DLY.dat", 1, "Y"}}},
      {"郑州商品", 2, {{"强麦", "ZZWS.dat", 2, "WS"}, {"棉花", "ZZCF.dat", 2, "CF"}, {"白糖", "ZZSR.dat", 2, "SR"}}},
      {"金融期货", 3, {{"金融期货", "CFFEX.dat", 3, ""}}},
  };
  return groups;
}

const std::vector<Instrument>& Instruments() {
  // Built once on the first call, and C++11 makes this static initialisation thread-safe. The
  // vector is never modified afterwards, so indices returned by FindInstrument stay valid.
  static const std::vector<Instrument> instruments = BuildInstruments();
  return instruments;
}

const MarketDef* FindMarket(uint16_t id) {
  for (const auto& m : Markets())
    if (m.id == id) return &m;
  return nullptr;
}

int FindInstrument(uint16_t market, const std::string& quoteCode) {
  // Only the first 8 bytes of the query are compared, so "CU0703XY" finds CU0703, while a shorter
  // query must match exactly.
  std::string key = quoteCode.substr(0, std::min<size_t>(quoteCode.size(), 8));
  const auto& all = Instruments();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].market == market && all[i].quoteCode == key) return static_cast<int>(i);
  // Also returned for a market id with no instruments.
  return -1;
}

}  // namespace sim
