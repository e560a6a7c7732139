#pragma once
// A code table holding every instrument the quote test server serves, as
// the sign-in's code-list refresh would leave it.
#include <map>
#include <vector>

#include "platform/base/CodePage.h"
#include "session/CodeTable.h"
#include "sim/quote-server/Instruments.h"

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

}  // namespace screenstest
