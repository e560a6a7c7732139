/*
 * Holds the product price steps from "tick.dat" and answers lookups by a contract's leading
 * letters. Load and Parse both clear the cached index, so it never points into a replaced list.
 */
#include "trading/TickTable.h"

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/DataFile.h"

namespace trading {

void CTickTable::Load(platform::WStringView path) {
  records.clear();
  lastFound.reset();
  session::EnsureFileExists(path);
  std::string bytes;
  if (platform::ReadWholeFile(path, bytes)) Parse(bytes);
}

void CTickTable::Parse(std::string_view bytes) {
  records.clear();
  lastFound.reset();
  for (size_t off = 0; off + TickRecord::kSize <= bytes.size(); off += TickRecord::kSize) {
    TickRecord r;
    r.product = std::string(platform::GetField(bytes.data() + off, 4));
    r.step = platform::GetU16(bytes.data() + off + 4);
    records.push_back(std::move(r));
  }
}

double CTickTable::LookupPriceStep(platform::WStringView contract) {
  // Only the first 12 ANSI bytes are looked at, and the letters stop at the first non-letter or
  // after four, so "AB12" looks up "ab".
  std::string narrow = platform::WideToMultiByte(platform::kCpAnsi, contract).substr(0, 12);
  std::string letters;
  for (char c : narrow) {
    if (letters.size() == 4) break;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c < 'a' || c > 'z') break;
    letters += c;
  }
  // A search runs only when the cached record's product differs; a miss returns 1.0 and leaves the
  // cache as it was.
  if (!lastFound || records[*lastFound].product != letters) {
    size_t i = 0;
    while (i < records.size() && records[i].product != letters) ++i;
    if (i == records.size()) return 1.0;
    lastFound = i;
  }
  return records[*lastFound].step * 0.01;
}

}  // namespace trading
