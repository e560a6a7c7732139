#pragma once
// The trading client's reader of the quote client's instrument table
// "CodeTableV2.dat": market records and instrument records in file order,
// used to find the quote-server identity (market and quote code) of a
// trading contract.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/base/Strings.h"
#include "session/CodeRecord.h"

namespace trading {

using platform::WString;
using platform::WStringView;
using session::CodeRecord;
using session::MarketRecord;

class CCodeTableReader {
 public:
  CCodeTableReader() = default;
  explicit CCodeTableReader(WStringView path) { Load(path); }
  virtual ~CCodeTableReader() = default;

  // Replaces the contents by the file's. A missing file is created empty; a
  // file of 6 bytes or fewer gives an empty reader. The counts of the header
  // are believed only as far as the file holds records: a record cut short
  // by the end of the file is completed with zero bytes, and records beyond
  // the end are not made up.
  void Load(WStringView path);
  // The same on the file's bytes.
  void Parse(std::string_view bytes);

  // First instrument, in file order, of the market whose trading code equals
  // `code` (compared within the 9-byte field). 1 and the record in `out`, or 0
  // with `out` zeroed.
  int FindByTradeCode(uint16_t market, std::string_view code, CodeRecord& out) const;
  // The same on the quote code.
  int FindByCode(uint16_t market, std::string_view code, CodeRecord& out) const;

  // The code count that the market's record announces; 0 for an unknown market.
  int GetCodeCount(uint16_t market) const;
  // Zeroes `out`, then copies the market's instruments in file order until it
  // is full. Returns the number copied.
  int GetMarketCodes(uint16_t market, std::span<CodeRecord> out) const;
  // The market's name; " " for an unknown market.
  WString GetMarketName(uint16_t market) const;

  void Clear();

  int32_t Stamp() const { return stamp; }
  const WString& Path() const { return path; }
  const std::vector<MarketRecord>& Markets() const { return markets; }
  const std::vector<CodeRecord>& Codes() const { return codes; }

 private:
  int32_t stamp = 0;
  WString path;
  std::vector<MarketRecord> markets;
  std::vector<CodeRecord> codes;
};

}  // namespace trading
