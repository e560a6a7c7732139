// The order screen's reading of quote-server bodies: any bytes, read for a
// followed instrument, change at most the four values and only when the
// answer says so.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "trading/TradeQuotes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  trading::CodeRecord cu;
  cu.SetMarket(1);
  cu.SetQuoteCode("CU0805");
  const trading::TradeQuotes before{11, 22, 33, 44};
  trading::TradeQuotes quotes = before;
  const trading::QuotePacketAction action = trading::HandleQuotePacket(body, cu, quotes);
  const bool changed = quotes.bid != before.bid || quotes.ask != before.ask || quotes.bidVolume != before.bidVolume ||
                       quotes.askVolume != before.askVolume;
  const bool refresh =
      action == trading::QuotePacketAction::kRefreshSnapshot || action == trading::QuotePacketAction::kRefreshPushed;
  if (changed && !refresh) std::abort();
  if (size < 4 && action != trading::QuotePacketAction::kNone) std::abort();
  return 0;
}
