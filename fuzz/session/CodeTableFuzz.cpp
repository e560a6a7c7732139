// A "CodeTableV2.dat" image: load it, look instruments up, refresh a market,
// write it out and read that back, and search the initials index.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "session/CodeTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  session::CCodeTable table;
  table.LoadFromBytes(bytes);
  session::CodeRecord out;
  for (const auto& c : table.Codes()) {
    table.FindCode(c.Market(), c.QuoteCode(), out);
    table.GetMarketName(c.Market());
    break;
  }
  std::vector<session::CodeRecord> fresh(table.Codes().begin(),
                                         table.Codes().begin() + std::min<size_t>(table.Codes().size(), 3));
  table.ReplaceMarketCodes(size ? data[0] : 0, fresh.data(), fresh.data() + fresh.size());
  std::string image = table.ToBytes();

  // What was written reads back as the same instruments.
  session::CCodeTable again;
  again.LoadFromBytes(image);
  if (again.Codes() != table.Codes()) std::abort();

  table.BuildInitialsIndex();
  std::vector<session::CodeRecord> result;
  table.SearchByInitials(u"YH", result);
  return 0;
}
