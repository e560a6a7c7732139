#pragma once
// Instrument and market records of the code table, kept as their exact bytes
// so that fields nobody interprets travel unchanged between server, memory
// and file. Text fields may fill their width without a terminator; every
// accessor is bounded by its field.
#include <array>
#include <cstdint>
#include <string_view>

namespace session {

struct CodeRecord {
  static constexpr size_t kSize = 42;
  static constexpr size_t kNameOffset = 4, kNameSize = 17;
  static constexpr size_t kTradeCodeOffset = 21, kCodeSize = 9;
  static constexpr size_t kQuoteCodeOffset = 30;
  static constexpr size_t kDecimalsOffset = 39;
  static constexpr size_t kMaxCodeLength = 8;

  std::array<uint8_t, kSize> bytes{};

  static CodeRecord FromBytes(const void* p);

  uint16_t Market() const;
  void SetMarket(uint16_t market);
  std::string_view Name() const;  // GBK bytes up to the first zero, at most 17
  void SetName(std::string_view gbk);
  std::string_view TradeCode() const;  // at most 9 bytes
  void SetTradeCode(std::string_view code);
  std::string_view QuoteCode() const;  // at most 9 bytes
  void SetQuoteCode(std::string_view code);
  uint8_t PriceDecimals() const { return bytes[kDecimalsOffset]; }
  void SetPriceDecimals(uint8_t d) { bytes[kDecimalsOffset] = d; }

  bool operator==(const CodeRecord&) const = default;
};

// The one order of instruments: by market, then by the quote code compared
// byte-wise.
struct CodeRecordLess {
  bool operator()(const CodeRecord& a, const CodeRecord& b) const;
};

struct MarketRecord {
  static constexpr size_t kSize = 57;
  static constexpr size_t kNameOffset = 2, kNameSize = 25;
  static constexpr size_t kCountOffset = 27, kStampOffset = 29;

  std::array<uint8_t, kSize> bytes{};

  static MarketRecord FromBytes(const void* p);

  uint16_t Market() const;
  void SetMarket(uint16_t market);
  std::string_view Name() const;
  void SetName(std::string_view gbk);
  uint16_t CodeCount() const;
  void SetCodeCount(uint16_t count);
  int32_t Stamp() const;
  void SetStamp(int32_t stamp);

  bool operator==(const MarketRecord&) const = default;
};

}  // namespace session
