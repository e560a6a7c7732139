#pragma once
// A custom K-line period: a name, a base kind (2 one minute, 3 five minutes,
// 4 day) and a multiplier, kept in "SelfKLine.dat" as 25-byte records back
// to back with no header.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Strings.h"

namespace charts {

struct SelfKLineRecord {
  static constexpr size_t kSize = 25;
  static constexpr size_t kNameSize = 22;
  std::array<char, kNameSize> name{};  // ANSI code page, zero-terminated
  uint8_t baseKind = 2;
  uint16_t multiplier = 1;

  // The name's text, read no further than its field.
  std::string_view Name() const;
  // A record that can be requested: base kind 2 to 4, multiplier 1 to 20.
  bool IsUsable() const { return baseKind >= 2 && baseKind <= 4 && multiplier >= 1 && multiplier <= 20; }
};

// Whole records of the file in order; a missing file gives none.
std::vector<SelfKLineRecord> LoadSelfKLineFile(platform::WStringView path);

}  // namespace charts
