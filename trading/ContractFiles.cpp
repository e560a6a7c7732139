/*
 * Reads the product catalogue and the default-contract file, and links a contract's trading code
 * to a quote-server instrument. SelectQuoteContract chains the steps: FindExchangeOfCode matches
 * the contract's leading letters against the catalogue, QuoteMarketOfExchange turns that exchange
 * into a market, and CCodeTableReader::FindByTradeCode finds the instrument in that market.
 */
#include "trading/ContractFiles.h"

#include <algorithm>
#include <filesystem>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/DataFile.h"
#include "trading/CodeTableReader.h"

namespace trading {

namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string LeadingLetters(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && IsAsciiLetter(s[n])) ++n;
  return std::string(s.substr(0, n));
}

}  // namespace

WString GetModuleDirectory(int fullPath) {
  WString folder = platform::ProgramFolder();
  if (!fullPath) return folder;
  std::error_code ec;
  // On any error the file name is empty, and the result ends with the backslash alone.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return folder + u"\\" + platform::Utf8ToWide(ec ? std::string() : exe.filename().string());
}

std::vector<ExchangeCodeRecord> ParseExchangeCodes(std::string_view bytes) {
  std::vector<ExchangeCodeRecord> out;
  // Fixed 20-byte stride: exchange at offset 0, text from offset 4. A tail shorter than 20 bytes
  // ends the loop.
  for (size_t off = 0; off + ExchangeCodeRecord::kSize <= bytes.size(); off += ExchangeCodeRecord::kSize) {
    ExchangeCodeRecord r;
    r.exchange = platform::GetI32(bytes.data() + off);
    r.text = std::string(platform::GetField(bytes.data() + off + 4, ExchangeCodeRecord::kTextSize));
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<ExchangeCodeRecord> LoadExchangeCodes(WStringView path) {
  session::EnsureFileExists(path);
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return {};
  return ParseExchangeCodes(bytes);
}

std::vector<WString> ProductsOfExchange(const std::vector<ExchangeCodeRecord>& catalogue, int exchange) {
  std::vector<WString> out;
  for (const auto& r : catalogue)
    if (r.exchange == exchange) out.push_back(platform::GbkBytesToWide(r.text));
  return out;
}

uint16_t FindExchangeOfCode(const std::vector<ExchangeCodeRecord>& catalogue, WStringView contract) {
  std::string narrow = platform::WideToMultiByte(platform::kCpAnsi, contract);
  // Only the letters at the very start of the first 9 bytes count: "cu0805" gives "cu", and a
  // contract starting with a digit gives an empty text.
  std::string letters = LeadingLetters(std::string_view(narrow).substr(0, 9));
  for (const auto& r : catalogue) {
    // A product's letters are its text before the first blank, at most 3
    // bytes; a text without a blank has none.
    size_t blank = r.text.find(' ');
    std::string_view own = blank == std::string::npos ? std::string_view() : std::string_view(r.text).substr(0, blank);
    // At most 3 bytes of the product's letters are compared, so contract letters longer than 3
    // never match. "cu 铜" matches "cu". Only the low 16 bits of the exchange are returned.
    if (own.substr(0, 3) == letters) return static_cast<uint16_t>(r.exchange & 0xFFFF);
  }
  return 0;
}

uint16_t QuoteMarketOfExchange(uint16_t exchange) {
  switch (exchange) {
    case 1:
      return 3;
    case 2:
      return 2;
    case 4:
      return 0;
    default:
      return 1;
  }
}

int SelectQuoteContract(const std::vector<ExchangeCodeRecord>& catalogue, const CCodeTableReader& table,
                        WStringView contract, session::CodeRecord& out) {
  // An unknown contract gives exchange 0, which the default case maps to market 1.
  uint16_t market = QuoteMarketOfExchange(FindExchangeOfCode(catalogue, contract));
  return table.FindByTradeCode(market, platform::WideToMultiByte(platform::kCpAnsi, contract), out);
}

WString ParseDefaultContract(std::string_view bytes) {
  bytes = bytes.substr(0, 15);
  // Cut at the first zero byte. "1;cu0805" then yields "cu0805".
  bytes = bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
  size_t semi = bytes.find(';');
  if (semi != std::string_view::npos) bytes = bytes.substr(semi + 1);
  return platform::MultiByteToWide(platform::kCpAnsi, bytes);
}

WString ReadDefaultContract(WStringView path) {
  session::EnsureFileExists(path);
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return {};
  return ParseDefaultContract(bytes);
}

}  // namespace trading
