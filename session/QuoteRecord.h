#pragma once
// Quote records as they travel and are kept, the column ids that address
// their fields, and the text and colour of a quote cell.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/Strings.h"
#include "session/CodeRecord.h"

namespace session {

using ColorRef = uint32_t;  // 0x00BBGGRR
inline constexpr ColorRef kColorRise = 0x0000FF;
inline constexpr ColorRef kColorFall = 0x78F050;
inline constexpr ColorRef kColorUnchanged = 0xFFFFFF;
inline constexpr ColorRef kColorPlain = 0x00FFFF;  // codes, integers, blank cells

// Column ids with a meaning of their own; the others are listed in the
// field table of QuoteRecord.cpp.
enum ColumnId : unsigned {
  kColNone = 0,
  kColTradeCode = 1,
  kColQuoteCode = 2,
  kColTime = 3,
  kColClose = 4,
  kColOpen = 5,
  kColReference = 6,
  kColHigh = 7,
  kColLow = 8,
  kColLast = 9,
  kColVolume = 10,
  kColPanelReference = 13,
  kColBid = 14,
  kColBidVolume = 15,
  kColAsk = 16,
  kColAskVolume = 17,
  kColChange = 37,
  kColChangeRatio = 38,
  kColDifference = 39,
  kColMax = 48,
};

// 161 bytes: a 32-bit server time, five unused bytes and 38 signed 32-bit
// fields at offsets 9, 13, ..., 157.
struct QuoteBody {
  static constexpr size_t kSize = 161;
  std::array<uint8_t, kSize> bytes{};

  static QuoteBody FromBytes(const void* p);
  uint32_t ServerTime() const;
  void SetServerTime(uint32_t t);
  int32_t FieldAt(size_t offset) const;  // offset 9..157
  void SetFieldAt(size_t offset, int32_t value);

  bool operator==(const QuoteBody&) const = default;
};

// 171 bytes: market, 8-byte quote code (no terminator when full), body.
struct QuoteRecord {
  static constexpr size_t kSize = 171;
  static constexpr size_t kCodeSize = 8;
  std::array<uint8_t, kSize> bytes{};

  static QuoteRecord FromBytes(const void* p);
  uint16_t Market() const;
  void SetMarket(uint16_t market);
  std::string_view QuoteCode() const;  // at most 8 bytes
  void SetQuoteCode(std::string_view code);
  QuoteBody Body() const;
  void SetBody(const QuoteBody& body);
};

// The field of `columnId`: stored fields for ids 3 to 35 and 46 to 48,
// derived values for 37, 38 and 39, 0 otherwise.
int32_t GetQuoteField(unsigned columnId, const QuoteBody& body);

// The last price (id 9) minus the field at `referenceOffset`, and that change
// in ten-thousandths of the reference (0 unless the reference is positive;
// computed in 64 bits and held to the 32-bit range).
int32_t QuoteChange(const QuoteBody& body, size_t referenceOffset);
int32_t QuoteChangeRatio(const QuoteBody& body, size_t referenceOffset);

// Stores a pushed value for ids 4 to 12 and 14 to 17; other ids are ignored.
void SetQuoteField(QuoteBody& body, unsigned columnId, int32_t value);

// value / 10^decimals with that many decimals; empty for decimals above 4.
platform::WString FormatFixed(int32_t value, uint8_t decimals);

platform::WString FormatQuoteField(unsigned columnId, int32_t value, int32_t reference, uint8_t decimals,
                                   ColorRef& color);

// Ids 1 and 2 give the record's codes, id 0 "-" (colour untouched), others
// FormatQuoteField with the record's price decimals.
platform::WString FormatQuoteCell(unsigned columnId, int32_t value, int32_t reference, const CodeRecord& code,
                                  ColorRef& color);

}  // namespace session
