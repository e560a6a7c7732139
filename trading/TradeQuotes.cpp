/*
 * Reads the quote server's message bodies for the one instrument the order screen follows.
 * HandleQuotePacket switches on the 16-bit kind at the start of the body. A snapshot has all four
 * best-price fields recomputed through GetTradeQuoteField, and a tick push stores only those
 * followed field ids it carries. A sign-in reply reports acceptance or refusal from a single byte.
 * GetTradeQuoteField and FormatTradeQuoteCell wrap the quote client's readers and override only a
 * few columns.
 */
#include "trading/TradeQuotes.h"

#include <algorithm>
#include <cstring>

#include "platform/base/Bytes.h"
#include "session/QuoteMessages.h"

namespace trading {

namespace {

// The field that the quote client shows as its panel reference (id 13) is
// the trading client's reference for the change.
constexpr size_t kTradeReferenceOffset = 41;

constexpr size_t kSnapshotMinLength = 176;  // kind, count and one record
constexpr size_t kSnapshotRecordOffset = 5;
constexpr size_t kLoginResultOffset = 77;
constexpr size_t kLoginMinLength = 81;

// The four fields the order screen follows; false for any other id.
bool StoreQuote(unsigned columnId, int32_t value, TradeQuotes& quotes) {
  switch (columnId) {
    case session::kColBid:
      quotes.bid = value;
      return true;
    case session::kColBidVolume:
      quotes.bidVolume = value;
      return true;
    case session::kColAsk:
      quotes.ask = value;
      return true;
    case session::kColAskVolume:
      quotes.askVolume = value;
      return true;
    default:
      return false;
  }
}

}  // namespace

int MatchCodeRecord(uint16_t market, const uint8_t* quoteCode8, const CodeRecord& code) {
  // The market is compared first, so the code bytes are read only when the market already matches.
  if (market != code.Market()) return 0;
  return platform::GetField(quoteCode8, 8) == code.QuoteCode() ? 1 : 0;
}

int32_t GetTradeQuoteField(unsigned columnId, const QuoteBody& body) {
  switch (columnId) {
    case session::kColPanelReference: {
      // Both fields are taken as unsigned, so the quotient follows unsigned division: an amount of
      // 1,000,000 over a volume of 250 gives 4000.
      const uint32_t volume = static_cast<uint32_t>(session::GetQuoteField(session::kColVolume, body));
      const uint32_t amount = static_cast<uint32_t>(session::GetQuoteField(12, body));
      // A volume of 0 gives 0 instead of a division by zero.
      return volume == 0 ? 0 : static_cast<int32_t>(amount / volume);
    }
    case session::kColChange:
      return session::QuoteChange(body, kTradeReferenceOffset);
    case session::kColChangeRatio:
      return session::QuoteChangeRatio(body, kTradeReferenceOffset);
    case session::kColDifference:
      return 0;
    default:
      return session::GetQuoteField(columnId, body);
  }
}

platform::WString FormatTradeQuoteCell(unsigned columnId, int32_t value, int32_t reference, const CodeRecord& code,
                                       ColorRef& color) {
  if (columnId == session::kColDifference) {
    color = session::kColorPlain;
    return u" ";
  }
  // Above 4 decimals a copy is capped, so a price with 6 decimals shows 4 while the caller's
  // record keeps 6.
  if (code.PriceDecimals() <= 4) return session::FormatQuoteCell(columnId, value, reference, code, color);
  CodeRecord capped = code;
  capped.SetPriceDecimals(4);
  return session::FormatQuoteCell(columnId, value, reference, capped, color);
}

QuotePacketAction HandleQuotePacket(std::string_view body, const CodeRecord& current, TradeQuotes& quotes) {
  // The quote client drops the same short bodies: they hold no kind and
  // nothing after it.
  if (body.size() < 4) return QuotePacketAction::kNone;
  const auto* p = reinterpret_cast<const uint8_t*>(body.data());
  switch (platform::GetU16(p)) {
    case session::KIND_QUOTE: {
      if (body.size() < kSnapshotMinLength) return QuotePacketAction::kNone;
      // The record starts with the 16-bit market and the 8-byte quote code; its values follow 10
      // bytes in.
      const uint8_t* record = p + kSnapshotRecordOffset;
      if (!MatchCodeRecord(platform::GetU16(record), record + 2, current)) return QuotePacketAction::kNone;
      const QuoteBody values = QuoteBody::FromBytes(record + 10);
      // Reset first, so a snapshot replaces every field rather than merging with earlier pushes.
      quotes = {};
      quotes.bid = GetTradeQuoteField(session::kColBid, values);
      quotes.bidVolume = GetTradeQuoteField(session::kColBidVolume, values);
      quotes.ask = GetTradeQuoteField(session::kColAsk, values);
      quotes.askVolume = GetTradeQuoteField(session::kColAskVolume, values);
      return QuotePacketAction::kRefreshSnapshot;
    }
    case session::KIND_TICK: {
      // Byte 3 counts the heads, which start at byte 4; the field updates follow all of them, so
      // with 2 heads they start at 4 + 2 * kTickHeadSize.
      const size_t heads = p[3];
      const size_t headsEnd = 4 + session::kTickHeadSize * heads;
      if (heads == 0 || body.size() <= headsEnd) return QuotePacketAction::kNone;
      const uint8_t* head = p + 4;
      // Only the first head is read: its byte 14 gives the number of updates, and only its
      // instrument is matched.
      const size_t updates = head[14];
      if (!MatchCodeRecord(platform::GetU16(head), head + 2, current)) return QuotePacketAction::kNone;
      // Every update must lie inside the body before any of them is read.
      if (body.size() < headsEnd + session::kFieldUpdateSize * updates) return QuotePacketAction::kNone;
      bool stored = false;
      for (size_t i = 0; i < updates; ++i) {
        const uint8_t* u = p + headsEnd + session::kFieldUpdateSize * i;
        // Each update is an id byte then a 32-bit value. Ids other than the four followed are
        // skipped, and fields not pushed keep their earlier values.
        stored |= StoreQuote(u[0], platform::GetI32(u + 1), quotes);
      }
      return stored ? QuotePacketAction::kRefreshPushed : QuotePacketAction::kNone;
    }
    case session::KIND_LOGIN:
      if (body.size() < kLoginMinLength) return QuotePacketAction::kNone;
      return p[kLoginResultOffset] != 0 ? QuotePacketAction::kSignInRefused : QuotePacketAction::kSignedIn;
    default:
      return QuotePacketAction::kNone;
  }
}

}  // namespace trading
