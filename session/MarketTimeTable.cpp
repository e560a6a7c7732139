/*
 * Reads the trading-session table into 42-byte records and finds the sessions of an instrument or
 * its market. Each record keeps its raw bytes, and the accessors read fixed offsets: the market at
 * 0, the code at 2, five start and end pairs from 10, the code-entries flag at 40. Load creates a
 * missing file, and LoadFromBytes copies the records that follow a 6-byte header whose first two
 * bytes give the count.
 */
#include "session/MarketTimeTable.h"

#include <algorithm>
#include <cstring>

#include "platform/base/Bytes.h"
#include "platform/base/Files.h"
#include "session/DataFile.h"

namespace session {

MarketTimeRecord MarketTimeRecord::FromBytes(const void* p) {
  MarketTimeRecord r;
  std::memcpy(r.bytes.data(), p, kSize);
  return r;
}
uint16_t MarketTimeRecord::Market() const {
  return platform::GetU16(bytes.data());
}
void MarketTimeRecord::SetMarket(uint16_t market) {
  platform::PutU16(bytes.data(), market);
}
std::string_view MarketTimeRecord::Code() const {
  return platform::GetField(bytes.data() + 2, kCodeSize);
}
void MarketTimeRecord::SetCode(std::string_view code) {
  platform::PutField(bytes.data() + 2, kCodeSize, code, kCodeSize);
}
uint16_t MarketTimeRecord::SessionStart(size_t i) const {
  return platform::GetU16(bytes.data() + 10 + 4 * i);
}
uint16_t MarketTimeRecord::SessionEnd(size_t i) const {
  return platform::GetU16(bytes.data() + 12 + 4 * i);
}
void MarketTimeRecord::SetSession(size_t i, uint16_t start, uint16_t end) {
  platform::PutU16(bytes.data() + 10 + 4 * i, start);
  platform::PutU16(bytes.data() + 12 + 4 * i, end);
}
uint16_t MarketTimeRecord::HasCodeEntries() const {
  return platform::GetU16(bytes.data() + 40);
}
void MarketTimeRecord::SetHasCodeEntries(uint16_t v) {
  platform::PutU16(bytes.data() + 40, v);
}

int CMarketTimeTable::Load(platform::WStringView path) {
  // Its result is ignored; a file that still cannot be read gives -1 below.
  EnsureFileExists(path);
  Clear();
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return -1;
  return LoadFromBytes(bytes);
}

int CMarketTimeTable::LoadFromBytes(std::string_view bytes) {
  Clear();
  // A header with no byte after it cannot hold a record.
  if (bytes.size() <= kHeaderSize) return -1;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // The count is capped by the whole records present: a header claiming 10 records with 100 bytes
  // after it gives 100 / 42 = 2.
  size_t n = std::min<size_t>(platform::GetU16(p), (bytes.size() - kHeaderSize) / MarketTimeRecord::kSize);
  if (n == 0) return -1;
  records_.reserve(n);
  for (size_t i = 0; i < n; ++i)
    records_.push_back(MarketTimeRecord::FromBytes(p + kHeaderSize + MarketTimeRecord::kSize * i));
  return static_cast<int>(n);
}

int CMarketTimeTable::Find(uint16_t market, std::string_view code, MarketTimeRecord& out) const {
  // Codes compare over at most 8 bytes, stopping at a zero byte.
  code = code.substr(0, std::min(code.find('\0'), MarketTimeRecord::kCodeSize));
  // A market record (code FFFFFFFF) is kept as the fallback. When its flag is zero, the search
  // stops there. Otherwise a later exact code match replaces it, and a code match found earlier
  // returns at once.
  bool marketFound = false;
  for (const auto& r : records_) {
    if (r.Market() != market) continue;
    if (r.IsMarketRecord()) {
      out = r;
      marketFound = true;
      if (r.HasCodeEntries() == 0) return 1;
    } else if (r.Code() == code) {
      out = r;
      return 1;
    }
  }
  return marketFound ? 1 : 0;
}

int GetSessionMinute(int minute, const MarketTimeRecord& record) {
  int offset = 0;  // minutes of the trading day before the current session
  for (size_t i = 0; i < MarketTimeRecord::kSessions; ++i) {
    int start = record.SessionStart(i), end = record.SessionEnd(i);
    // A session whose start equals its end marks the end of the list.
    if (start == end) return -1;
    // Example: sessions 570 to 690 and 780 to 900; minute 800 gives 120 + 20 = 140.
    if (start <= minute && minute <= end) return offset + (minute - start);
    offset += end - start;
  }
  return -1;
}

}  // namespace session
