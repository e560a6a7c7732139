#pragma once
// The markets, products and contracts of the test servers, in one place.
//
// The quote test server (code lists, snapshots, ticks, history), the trading
// test server (code download, orders, positions, deals) and the
// program-folder files that describe the same instruments to the clients
// (code lists, trading times, market menu, product catalogue, price steps)
// all come from these tables, so that the two servers and the shipped files
// always describe one market. Texts are UTF-8 here and go out as GBK.
//
// Prices are scaled integers: a price of 2315.4 with one decimal is 23154.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Exchange numbers of the trading server: the order screen's four buttons.
enum Exchange : int { kExchangeShanghai = 0, kExchangeZhengzhou = 1, kExchangeDalian = 2, kExchangeFinancial = 4 };

// A trading session in minutes since midnight of the market's clock; the end
// minute belongs to the session.
struct Session {
  uint16_t start;
  uint16_t end;
};

// A market of the quote server; each is traded on one exchange of the
// trading server.
struct MarketDef {
  uint16_t id;
  const char* name;                 // market name (code table, menu)
  int exchange;                     // the trading server's exchange number
  int8_t zoneHours;                 // the market's time zone
  std::array<Session, 5> sessions;  // unused ones are {0, 0}
  int32_t listStamp;                // stamp sent with the market's code list
};

// One product; each of its delivery months is one contract.
struct ProductDef {
  uint16_t market;
  const char* name;                 // e.g. "沪铜"; the instrument name adds the month
  const char* letters;              // trading letters as the exchange writes them: "cu", "SR"
  const char* quotePrefix;          // e.g. "CU"; quote code = prefix + four-digit month
  uint8_t priceDecimals;            // 0 to 4
  int32_t basePrice;                // previous settlement of the nearest month, scaled
  int32_t tickSize;                 // smallest price step, scaled; a whole number of hundredths
  int32_t monthSpread;              // ticks between the settlements of neighbouring months
  int32_t limitPercent;             // daily price band around the settlement
  std::vector<const char*> months;  // "0805" ...
};

// A contract: one instrument of the quote server and one contract of the
// trading server.
struct Instrument {
  uint16_t market;
  int exchange;
  std::string name;       // UTF-8, e.g. "沪铜0805"
  std::string tradeCode;  // the trading server's code, e.g. "cu0805", "SR805"
  std::string quoteCode;  // the quote server's code, e.g. "CU0805", "SR0805"
  uint8_t priceDecimals;
  int32_t basePrice;  // previous settlement, scaled
  int32_t tickSize;   // scaled
  int32_t limitUp;    // scaled, on the tick
  int32_t limitDown;  // scaled, on the tick
  size_t product;     // index into Products()
};

// A menu group: a caption and the lists under it, each list a set of
// instruments (the commodity buttons show a group's lists).
struct MenuList {
  const char* name;  // list caption, e.g. "沪铜"
  const char* file;  // file name in the program's list folder
  uint16_t market;
  const char* quotePrefix;  // every instrument of the market whose quote code starts with it
};
struct MenuGroup {
  const char* name;
  int tag;
  std::vector<MenuList> lists;
};

const std::vector<MarketDef>& Markets();
const std::vector<ProductDef>& Products();
const std::vector<MenuGroup>& MenuGroups();

// All instruments, ordered by market and then by quote code (byte order).
const std::vector<Instrument>& Instruments();

// The market's definition, or null when there is no such market.
const MarketDef* FindMarket(uint16_t id);

// Index into Instruments() of the instrument with this market and quote code
// (compared over at most 8 bytes), or -1.
int FindInstrument(uint16_t market, const std::string& quoteCode);

// The instrument with this trading code (compared exactly), or null.
const Instrument* FindContract(std::string_view tradeCode);

// The instruments of the lists' files: those of `market` whose quote code
// starts with `quotePrefix`, in Instruments() order, at most `limit`.
std::vector<const Instrument*> ListInstruments(const MenuList& list, size_t limit);

// A scaled price as text with its decimals: 23154 with 1 decimal is "2315.4".
std::string FormatPrice(int64_t scaled, uint8_t decimals);
// A price as typed (digits with at most one decimal point) scaled by
// 10^decimals. False when it is malformed, too long, or finer than the
// decimals allow (a further digit other than 0).
bool ParsePrice(std::string_view text, uint8_t decimals, int64_t& scaled);

// A product's price step in hundredths of a price unit, as the trading
// client's step table keeps it.
uint16_t TickHundredths(const ProductDef& product);

}  // namespace sim
