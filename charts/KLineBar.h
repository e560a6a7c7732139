#pragma once
// One bar of any period as the quote server sends it in a history reply.
#include <array>
#include <cstddef>
#include <cstdint>

namespace charts {

struct KLineBar {
  static constexpr size_t kSize = 40;

  uint32_t time = 0;  // server time of the bar's start (seconds since 1900, market clock)
  int32_t open = 0;
  int32_t high = 0;
  int32_t low = 0;
  int32_t close = 0;
  int32_t openInterest = 0;
  int32_t volume = 0;
  int32_t summedValue = 0;        // added up when bars are folded
  int32_t averagedValue = 0;      // pairwise-averaged when bars are folded
  std::array<uint8_t, 4> tail{};  // not interpreted; kept as received

  // Reads a bar from 40 little-endian bytes.
  static KLineBar FromBytes(const uint8_t* p);
  // Writes the bar as 40 little-endian bytes.
  void ToBytes(uint8_t* p) const;

  bool operator==(const KLineBar&) const = default;
};

}  // namespace charts
