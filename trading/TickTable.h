#pragma once
// Price steps of the products, from "tick.dat": records of 6 bytes, the
// product's letters in lower case (4 bytes, zero-padded) and an unsigned
// 16-bit step in hundredths (50 = 0.5).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Strings.h"

namespace trading {

struct TickRecord {
  static constexpr size_t kSize = 6;
  std::string product;  // at most 4 bytes
  uint16_t step = 0;
};

class CTickTable {
 public:
  // Loads "tick.dat", creating it empty when missing; count = length / 6.
  void Load(platform::WStringView path);
  void Parse(std::string_view bytes);

  // The price step of a contract, found by its leading letters (at most 4,
  // lower-cased); 1.0 when no product has them. The last product found is
  // remembered, so repeated steps of one contract search nothing.
  double LookupPriceStep(platform::WStringView contract);

  const std::vector<TickRecord>& Records() const { return records; }

 private:
  std::vector<TickRecord> records;
  std::optional<size_t> lastFound;
};

}  // namespace trading
