/*
 * Loads an instrument table into two vectors: a header of a 32-bit stamp and a 16-bit market
 * count, then the market records, then as many code records as the markets' counts add up to. Load
 * clears the reader, keeps the path and passes the file's bytes to Parse. Each lookup scans the
 * vectors in order and stops at the first match.
 */
#include "trading/CodeTableReader.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/DataFile.h"

namespace trading {

namespace {

// Four bytes of stamp at offset 0 and two bytes of market count at offset 4.
constexpr size_t kHeaderSize = 6;

// Reads `count` records of `Record::kSize` bytes from `bytes` at `offset`, as
// far as the bytes reach; the last record may be cut short and is then
// completed with zero bytes.
template <typename Record>
std::vector<Record> ReadRecords(std::string_view bytes, size_t& offset, size_t count) {
  std::vector<Record> out;
  // Zero when offset is already at or past the end, so no record is read.
  size_t available = offset < bytes.size() ? bytes.size() - offset : 0;
  // Counts records started within the bytes, rounding up: with kSize 10 and 25 bytes left, 3
  // records, the third from only 5 bytes.
  size_t present = std::min(count, (available + Record::kSize - 1) / Record::kSize);
  out.reserve(present);
  for (size_t i = 0; i < present; ++i) {
    // Zero-filled, so the bytes a cut record lacks read as zero.
    std::array<uint8_t, Record::kSize> buffer{};
    size_t n = std::min(Record::kSize, bytes.size() - offset);
    std::copy_n(bytes.data() + offset, n, buffer.begin());
    offset += n;
    out.push_back(Record::FromBytes(buffer.data()));
  }
  return out;
}

// A narrow text as a C string would see it: up to its first zero byte.
std::string_view CText(std::string_view s) {
  // find gives npos when there is no zero byte, and min then keeps the whole text.
  return s.substr(0, std::min(s.size(), s.find('\0')));
}

}  // namespace

void CCodeTableReader::Load(WStringView newPath) {
  Clear();
  path = newPath;
  session::EnsureFileExists(path);
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return;
  Parse(bytes);
}

void CCodeTableReader::Parse(std::string_view bytes) {
  markets.clear();
  codes.clear();
  stamp = 0;
  // Exactly 6 bytes also counts as empty and leaves the stamp 0.
  if (bytes.size() <= kHeaderSize) return;
  stamp = platform::GetI32(bytes.data());
  size_t offset = kHeaderSize;
  markets = ReadRecords<MarketRecord>(bytes, offset, platform::GetU16(bytes.data() + 4));
  size_t total = 0;
  // Code records follow all market records, so their number is known only once every market has
  // been read.
  for (const auto& m : markets) total += m.CodeCount();
  codes = ReadRecords<CodeRecord>(bytes, offset, total);
}

int CCodeTableReader::FindByTradeCode(uint16_t market, std::string_view code, CodeRecord& out) const {
  out = CodeRecord{};
  code = CText(code);
  for (const auto& r : codes) {
    if (r.Market() == market && r.TradeCode() == code) {
      out = r;
      return 1;
    }
  }
  return 0;
}

int CCodeTableReader::FindByCode(uint16_t market, std::string_view code, CodeRecord& out) const {
  out = CodeRecord{};
  code = CText(code);
  for (const auto& r : codes) {
    if (r.Market() == market && r.QuoteCode() == code) {
      out = r;
      return 1;
    }
  }
  return 0;
}

int CCodeTableReader::GetCodeCount(uint16_t market) const {
  for (const auto& m : markets)
    if (m.Market() == market) return m.CodeCount();
  return 0;
}

int CCodeTableReader::GetMarketCodes(uint16_t market, std::span<CodeRecord> out) const {
  std::fill(out.begin(), out.end(), CodeRecord{});
  size_t n = 0;
  for (const auto& r : codes) {
    // Checked before matching, so an empty span returns 0 without scanning.
    if (n == out.size()) break;
    if (r.Market() == market) out[n++] = r;
  }
  return static_cast<int>(n);
}

WString CCodeTableReader::GetMarketName(uint16_t market) const {
  for (const auto& m : markets)
    if (m.Market() == market) return platform::GbkBytesToWide(m.Name());
  return u" ";
}

void CCodeTableReader::Clear() {
  markets.clear();
  codes.clear();
  stamp = 0;
}

}  // namespace trading
