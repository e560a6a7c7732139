#pragma once
// A code table holding every instrument the quote test server serves, as
// the sign-in's code-list refresh would leave it, and what the shipped list
// files make of the same catalogue.
#include <map>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "session/CodeTable.h"
#include "sim/catalogue/Catalogue.h"

namespace screenstest {

inline session::CodeRecord ServerCode(const sim::Instrument& i) {
  session::CodeRecord r;
  r.SetMarket(i.market);
  r.SetName(platform::WideToMultiByte(platform::kCpGbk, platform::Utf8ToWide(i.name)));
  r.SetTradeCode(i.tradeCode);
  r.SetQuoteCode(i.quoteCode);
  r.SetPriceDecimals(i.priceDecimals);
  return r;
}

inline void FillWithServerCodes(session::CCodeTable& table) {
  std::map<uint16_t, std::vector<session::CodeRecord>> byMarket;
  for (const auto& i : sim::Instruments()) byMarket[i.market].push_back(ServerCode(i));
  for (auto& [market, codes] : byMarket) table.ReplaceMarketCodes(market, codes.data(), codes.data() + codes.size());
}

// The shipped list with this caption (the first one, as the buttons find it).
inline const sim::MenuList* ShippedList(const char* caption) {
  for (const auto& g : sim::MenuGroups())
    for (const auto& l : g.lists)
      if (std::string(l.name) == caption) return &l;
  return nullptr;
}

// The quote codes of the rows that list shows.
inline std::vector<std::string> ShippedListCodes(const char* caption) {
  std::vector<std::string> codes;
  if (const sim::MenuList* list = ShippedList(caption))
    for (const sim::Instrument* i : sim::ListInstruments(*list, 30)) codes.push_back(i->quoteCode);
  return codes;
}

// The captions of the commodity buttons of a group, at most seven.
inline std::vector<platform::WString> ShippedCaptions(int tag) {
  std::vector<platform::WString> out;
  for (const auto& g : sim::MenuGroups())
    if (g.tag == tag) {
      for (const auto& l : g.lists)
        if (out.size() < 7) out.push_back(platform::Utf8ToWide(l.name));
      break;
    }
  return out;
}

// The market menu's command of that list: the lists of every group in file
// order take the commands from 31000 up.
inline int ShippedMenuCommand(const char* caption) {
  int id = 31000;
  for (const auto& g : sim::MenuGroups())
    for (const auto& l : g.lists) {
      if (std::string(l.name) == caption) return id;
      ++id;
    }
  return 0;
}

}  // namespace screenstest
