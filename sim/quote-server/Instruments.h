#pragma once
// The markets and instruments of the quote test server, in one place.
//
// Everything the server says about instruments (code lists, snapshots, ticks,
// history) and the program-folder files that describe the same instruments to
// the clients (code table, trading times, market menu) come from these tables,
// so a tool can write those files from exactly what the server serves.
// Texts are UTF-8 here and go out as GBK.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// A trading session in minutes since midnight of the market's clock; the end
// minute belongs to the session.
struct Session {
  uint16_t start;
  uint16_t end;
};

struct MarketDef {
  uint16_t id;
  const char* name;                 // market name (code table, menu)
  int8_t zoneHours;                 // the market's time zone
  std::array<Session, 5> sessions;  // unused ones are {0, 0}
  int32_t listStamp;                // stamp sent with the market's code list
};

// One product; each of its contract months is one instrument.
struct ProductDef {
  uint16_t market;
  const char* name;                 // e.g. "沪铜"; the instrument name adds the month
  const char* tradePrefix;          // e.g. "cu"; trade code = prefix + month
  const char* quotePrefix;          // e.g. "CU"; quote code = prefix + month
  uint8_t priceDecimals;            // 0 to 4
  int32_t basePrice;                // scaled by 10^priceDecimals
  int32_t tickSize;                 // smallest price step, scaled
  std::vector<const char*> months;  // "0703" ...
};

// A concrete instrument as the server lists it.
struct Instrument {
  uint16_t market;
  std::string name;       // UTF-8
  std::string tradeCode;  // at most 8 characters
  std::string quoteCode;  // at most 8 characters
  uint8_t priceDecimals;
  int32_t basePrice;
  int32_t tickSize;
  size_t product;  // index into Products()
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

// The market's definition, or null when the server has no such market.
const MarketDef* FindMarket(uint16_t id);

// Index into Instruments() of the instrument with this market and quote code
// (compared over at most 8 bytes), or -1.
int FindInstrument(uint16_t market, const std::string& quoteCode);

}  // namespace sim
