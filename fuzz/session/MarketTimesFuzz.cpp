// A "MarTimesEx.dat" image: load it, find each record's trading times and map
// minutes of the day onto its sessions.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "session/MarketTimeTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  session::CMarketTimeTable table;
  if (table.LoadFromBytes(bytes) <= 0) return 0;
  session::MarketTimeRecord out;
  size_t records = (size - 6) / session::MarketTimeRecord::kSize;
  for (size_t i = 0; i < records && i < 16; ++i) {
    auto r = session::MarketTimeRecord::FromBytes(data + 6 + i * session::MarketTimeRecord::kSize);
    if (table.Find(r.Market(), r.Code(), out))
      for (int minute : {-1, 0, 540, 690, 1439, 100000}) session::GetSessionMinute(minute, out);
  }
  return 0;
}
