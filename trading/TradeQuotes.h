#pragma once
// The order-entry screen's view of the quote server: the one instrument it
// follows, its best bid and ask with their volumes, and the reading of the
// quote messages that concern it. No window and no socket here: the dialog
// hands each message body in and acts on the answer.
#include <cstdint>
#include <string_view>

#include "platform/base/Strings.h"
#include "session/CodeRecord.h"
#include "session/QuoteRecord.h"

namespace trading {

using session::CodeRecord;
using session::ColorRef;
using session::QuoteBody;

// 1 when `market` and the quote code (at most 8 bytes, up to its first zero)
// name the record's instrument.
int MatchCodeRecord(uint16_t market, const uint8_t* quoteCode8, const CodeRecord& code);

// The trading client's reading of a quote field: the quote client's, except
// id 13 (volume turnover: the field of id 12 / the field of id 10, unsigned,
// 0 when that is 0), ids 37 and 38 (change and ratio against the field at
// body offset 41) and id 39 (0).
int32_t GetTradeQuoteField(unsigned columnId, const QuoteBody& body);

// The text of a quote field on the order screen: the quote client's cell
// texts, except that id 39 is blank and prices with more than 4 decimals
// show 4.
platform::WString FormatTradeQuoteCell(unsigned columnId, int32_t value, int32_t reference, const CodeRecord& code,
                                       ColorRef& color);

// Best prices of the followed instrument.
struct TradeQuotes {
  int32_t bid = 0;
  int32_t ask = 0;
  int32_t bidVolume = 0;
  int32_t askVolume = 0;
};

// What a quote message asks of the dialog.
enum class QuotePacketAction {
  kNone,
  kRefreshSnapshot,  // new values from a snapshot: show them, the price follows
  kRefreshPushed,    // pushed values: show them only
  kSignedIn,         // sign-in accepted: subscribe, keep alive, refresh
  kSignInRefused,    // sign-in refused: close, no retry
};

// Reads one message body (kind first) for the instrument `current`; updates
// `quotes` for snapshots and pushes of that instrument. Bodies shorter than
// 4 bytes, other instruments and other kinds change nothing.
QuotePacketAction HandleQuotePacket(std::string_view body, const CodeRecord& current, TradeQuotes& quotes);

}  // namespace trading
