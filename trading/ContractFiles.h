#pragma once
// The product catalogue ("ExchangeCode.dat"), the default contract
// ("orderbill.exh") and the lookups that tie a trading contract to its
// exchange and to its instrument on the quote server.
//
// Contracts are named by their trading code: the product's letters followed
// by the delivery month (cu0805, SR805).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Strings.h"
#include "session/CodeRecord.h"

namespace trading {

using platform::WString;
using platform::WStringView;

class CCodeTableReader;

// One product of the catalogue: 20 bytes in the file, a signed 32-bit
// exchange number (0 沪, 1 郑, 2 连, 4 金) and 16 bytes of GBK text: the
// product's letters, a blank and its name ("cu 铜").
struct ExchangeCodeRecord {
  static constexpr size_t kSize = 20;
  static constexpr size_t kTextSize = 16;
  int32_t exchange = 0;
  std::string text;  // GBK bytes up to the first zero, at most 16
};

// The program folder, without a trailing separator; with fullPath nonzero the
// program file's full path instead. Data files are the folder, a backslash
// and the file name.
WString GetModuleDirectory(int fullPath = 0);

// The records of the catalogue's bytes; a remainder shorter than a record is
// ignored.
std::vector<ExchangeCodeRecord> ParseExchangeCodes(std::string_view bytes);
// Loads "ExchangeCode.dat", creating it empty when missing.
std::vector<ExchangeCodeRecord> LoadExchangeCodes(WStringView path);

// The texts of the products of one exchange, in catalogue order.
std::vector<WString> ProductsOfExchange(const std::vector<ExchangeCodeRecord>& catalogue, int exchange);

// The exchange of a contract, found by its leading letters; 0 when no
// product has those letters.
uint16_t FindExchangeOfCode(const std::vector<ExchangeCodeRecord>& catalogue, WStringView contract);

// The quote server's market of an exchange: 1 -> 3, 2 -> 2, 4 -> 0, any
// other -> 1.
uint16_t QuoteMarketOfExchange(uint16_t exchange);

// The quote-server instrument of a contract: looks the whole contract text up
// by trading code in the market of its exchange. 1 with the record in `out`,
// else 0 with `out` zeroed.
int SelectQuoteContract(const std::vector<ExchangeCodeRecord>& catalogue, const CCodeTableReader& table,
                        WStringView contract, session::CodeRecord& out);

// The contract an order starts with, from the first 15 bytes of
// "orderbill.exh": the text after the first ";" (the whole text without one).
// Empty: none. A missing file is created empty.
WString ReadDefaultContract(WStringView path);
WString ParseDefaultContract(std::string_view bytes);

}  // namespace trading
