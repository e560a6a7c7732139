/*
 * Reads custom-period records from a file of fixed-size records and gives a record's name as text.
 */
#include "charts/SelfKLineRecord.h"

#include <cstring>

#include "platform/base/Bytes.h"
#include "platform/base/Files.h"

namespace charts {

std::string_view SelfKLineRecord::Name() const {
  // Without a zero byte, the name fills all 22 bytes of its field.
  const void* end = std::memchr(name.data(), 0, name.size());
  const size_t n = end ? static_cast<size_t>(static_cast<const char*>(end) - name.data()) : name.size();
  return {name.data(), n};
}

std::vector<SelfKLineRecord> LoadSelfKLineFile(platform::WStringView path) {
  std::vector<SelfKLineRecord> out;
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return out;
  // Trailing bytes short of a whole record are ignored: 60 bytes give 2 records.
  const size_t n = bytes.size() / SelfKLineRecord::kSize;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const char* p = bytes.data() + i * SelfKLineRecord::kSize;
    SelfKLineRecord r;
    std::memcpy(r.name.data(), p, SelfKLineRecord::kNameSize);
    // Byte 22 is the base kind and bytes 23 and 24 are the multiplier; nothing is checked here,
    // which leaves that to IsUsable.
    r.baseKind = static_cast<uint8_t>(p[22]);
    r.multiplier = platform::GetU16(p + 23);
    out.push_back(r);
  }
  return out;
}

}  // namespace charts
