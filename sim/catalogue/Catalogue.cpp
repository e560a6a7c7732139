#include "sim/catalogue/Catalogue.h"

#include <algorithm>

namespace sim {

namespace {

// Day sessions of the commodity exchanges: a short break in the morning and a
// lunch break. The financial market opens earlier and closes later.
constexpr std::array<Session, 5> kCommoditySessions{{{540, 615}, {630, 690}, {810, 900}, {0, 0}, {0, 0}}};
constexpr std::array<Session, 5> kFinancialSessions{{{555, 690}, {780, 915}, {0, 0}, {0, 0}, {0, 0}}};

int64_t PowerOfTen(uint8_t n) {
  int64_t p = 1;
  while (n--) p *= 10;
  return p;
}

std::vector<Instrument> BuildInstruments() {
  std::vector<Instrument> out;
  const auto& products = Products();
  for (size_t p = 0; p < products.size(); ++p) {
    const ProductDef& d = products[p];
    const MarketDef* market = FindMarket(d.market);
    int32_t settle = d.basePrice;
    for (const char* month : d.months) {
      Instrument i;
      i.market = d.market;
      i.exchange = market ? market->exchange : kExchangeShanghai;
      i.name = std::string(d.name) + month;
      // The 郑 exchange writes the delivery year with one digit.
      i.tradeCode = std::string(d.letters) + (i.exchange == kExchangeZhengzhou ? month + 1 : month);
      i.quoteCode = std::string(d.quotePrefix) + month;
      i.priceDecimals = d.priceDecimals;
      i.basePrice = settle;
      i.tickSize = d.tickSize;
      // The band is cut down to whole ticks, so both limits lie on the tick.
      int32_t band = std::max(d.tickSize, settle / 100 * d.limitPercent / d.tickSize * d.tickSize);
      i.limitUp = settle + band;
      i.limitDown = std::max(d.tickSize, settle - band);
      i.product = p;
      out.push_back(std::move(i));
      settle += d.monthSpread * d.tickSize;
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const Instrument& a, const Instrument& b) {
    if (a.market != b.market) return a.market < b.market;
    return a.quoteCode < b.quoteCode;
  });
  return out;
}

}  // namespace

const std::vector<MarketDef>& Markets() {
  // The trading client looks a contract of exchange 1 up in market 3, of
  // exchange 2 in market 2, of exchange 4 in market 0 and of any other in
  // market 1; market 0, the financial market, is not traded by double tap
  // from the quote list.
  static const std::vector<MarketDef> markets = {
      {0, "金融期货", kExchangeFinancial, 8, kFinancialSessions, 20080300},
      {1, "上海期货", kExchangeShanghai, 8, kCommoditySessions, 20080301},
      {2, "大连商品", kExchangeDalian, 8, kCommoditySessions, 20080302},
      {3, "郑州商品", kExchangeZhengzhou, 8, kCommoditySessions, 20080303},
  };
  return markets;
}

const std::vector<ProductDef>& Products() {
  // 沪铜 in yuan per ton (0 decimals), 黄金 in yuan per gram with 2 decimals,
  // and so on: every decimal count from 0 to 4 occurs. Every tick is a whole
  // number of hundredths, the unit of the trading client's step table. "a"
  // and "ag" share a first letter on purpose, so that a client listing
  // contracts by letters has to tell them apart; 棕榈油 has a character of
  // the second level of the national character set. The order is the one
  // in which the shipped lists and the product catalogue name them.
  static const std::vector<ProductDef> products = {
      {1, "沪铜", "cu", "CU", 0, 66200, 10, 5, 5, {"0805", "0806", "0807", "0808"}},
      {1, "沪铝", "al", "AL", 0, 19150, 5, 4, 5, {"0805", "0806", "0807"}},
      {1, "沪锌", "zn", "ZN", 0, 21800, 5, 4, 5, {"0805", "0806", "0807"}},
      {1, "燃油", "fu", "FU", 0, 4120, 1, 6, 5, {"0806", "0807", "0808"}},
      {1, "黄金", "au", "AU", 2, 18550, 1, 30, 5, {"0806", "0812"}},
      {1, "钢材", "rb", "RB", 0, 4650, 1, 8, 5, {"0805", "0809"}},
      {1, "天胶", "ru", "RU", 0, 24400, 5, 6, 5, {"0805", "0806", "0807"}},
      {1, "白银", "ag", "AG", 0, 4000, 1, 5, 5, {"0805", "0807"}},
      {2, "豆一", "a", "A", 0, 4450, 1, 10, 4, {"0805", "0809"}},
      {2, "豆粕", "m", "M", 0, 3400, 1, 12, 4, {"0805", "0809"}},
      {2, "玉米", "c", "C", 0, 1780, 1, 9, 4, {"0805", "0809"}},
      {2, "豆油", "y", "Y", 0, 10540, 2, 10, 4, {"0805", "0809"}},
      {2, "棕榈油", "p", "P", 0, 10200, 2, 10, 4, {"0805", "0809"}},
      {3, "强麦", "WS", "WS", 0, 2050, 1, 8, 4, {"0805", "0809"}},
      {3, "棉花", "CF", "CF", 0, 14300, 5, 6, 4, {"0805", "0809"}},
      {3, "白糖", "SR", "SR", 0, 3850, 1, 10, 4, {"0805", "0807", "0809"}},
      {0, "沪深300", "IF", "IF", 1, 23154, 2, 10, 10, {"0805", "0806", "0809", "0812"}},
      {0, "五年国债", "TF", "TF", 3, 100120, 10, 5, 2, {"0806", "0809"}},
      {0, "欧元美元", "EU", "EU", 4, 15600, 100, 1, 5, {"0806"}},
  };
  return products;
}

const std::vector<MenuGroup>& MenuGroups() {
  // Group tags 0 to 2 feed the seven commodity buttons; the fourth group is
  // the financial market. A group with more than seven lists shows the first
  // seven on the buttons and the rest in the menu only. The names of the
  // groups' lists are button captions: two characters, which fit a seventh
  // of an upright screen in the list's font (棕榈 for 棕榈油).
  static const std::vector<MenuGroup> groups = {
      {"上海期货",
       0,
       {{"沪铜", "SHCU.dat", 1, "CU"},
        {"沪铝", "SHAL.dat", 1, "AL"},
        {"沪锌", "SHZN.dat", 1, "ZN"},
        {"燃油", "SHFU.dat", 1, "FU"},
        {"黄金", "SHAU.dat", 1, "AU"},
        {"钢材", "SHRB.dat", 1, "RB"},
        {"天胶", "SHRU.dat", 1, "RU"},
        {"白银", "SHAG.dat", 1, "AG"}}},
      {"大连商品",
       1,
       {{"豆一", "DLA.dat", 2, "A"},
        {"豆粕", "DLM.dat", 2, "M"},
        {"玉米", "DLC.dat", 2, "C"},
        {"豆油", "DLY.dat", 2, "Y"},
        {"棕榈", "DLP.dat", 2, "P"}}},
      {"郑州商品", 2, {{"强麦", "ZZWS.dat", 3, "WS"}, {"棉花", "ZZCF.dat", 3, "CF"}, {"白糖", "ZZSR.dat", 3, "SR"}}},
      {"金融期货", 3, {{"金融期货", "CFFEX.dat", 0, ""}}},
  };
  return groups;
}

const std::vector<Instrument>& Instruments() {
  static const std::vector<Instrument> instruments = BuildInstruments();
  return instruments;
}

const MarketDef* FindMarket(uint16_t id) {
  for (const auto& m : Markets())
    if (m.id == id) return &m;
  return nullptr;
}

int FindInstrument(uint16_t market, const std::string& quoteCode) {
  std::string key = quoteCode.substr(0, std::min<size_t>(quoteCode.size(), 8));
  const auto& all = Instruments();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i].market == market && all[i].quoteCode == key) return static_cast<int>(i);
  return -1;
}

const Instrument* FindContract(std::string_view tradeCode) {
  for (const Instrument& i : Instruments())
    if (i.tradeCode == tradeCode) return &i;
  return nullptr;
}

std::vector<const Instrument*> ListInstruments(const MenuList& list, size_t limit) {
  std::vector<const Instrument*> out;
  for (const Instrument& i : Instruments())
    if (out.size() < limit && i.market == list.market && i.quoteCode.rfind(list.quotePrefix, 0) == 0) out.push_back(&i);
  return out;
}

std::string FormatPrice(int64_t scaled, uint8_t decimals) {
  const bool negative = scaled < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string digits = std::to_string(magnitude);
  if (decimals > 0) {
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, 1, '.');
  }
  return negative ? "-" + digits : digits;
}

bool ParsePrice(std::string_view text, uint8_t decimals, int64_t& scaled) {
  if (text.empty() || text.size() > 12 || text == ".") return false;
  int64_t value = 0;
  int fraction = -1;  // digits after the point; -1 before it
  for (char c : text) {
    if (c == '.') {
      if (fraction >= 0) return false;
      fraction = 0;
      continue;
    }
    if (c < '0' || c > '9') return false;
    if (fraction >= decimals) {
      if (c != '0') return false;  // finer than the price's decimals
      continue;
    }
    value = value * 10 + (c - '0');
    if (fraction >= 0) ++fraction;
  }
  scaled = value * PowerOfTen(static_cast<uint8_t>(decimals - std::max(fraction, 0)));
  return true;
}

uint16_t TickHundredths(const ProductDef& product) {
  return static_cast<uint16_t>(int64_t{product.tickSize} * 100 / PowerOfTen(product.priceDecimals));
}

}  // namespace sim
