/*
 * Converts a bar to and from its 40-byte wire form; FromBytes and ToBytes use the same field
 * offsets, time at 0 and then eight 32-bit values every four bytes.
 */
#include "charts/KLineBar.h"

#include <cstring>

#include "platform/base/Bytes.h"

namespace charts {

KLineBar KLineBar::FromBytes(const uint8_t* p) {
  KLineBar b;
  b.time = platform::GetU32(p + 0);
  b.open = platform::GetI32(p + 4);
  b.high = platform::GetI32(p + 8);
  b.low = platform::GetI32(p + 12);
  b.close = platform::GetI32(p + 16);
  b.openInterest = platform::GetI32(p + 20);
  b.volume = platform::GetI32(p + 24);
  b.summedValue = platform::GetI32(p + 28);
  b.averagedValue = platform::GetI32(p + 32);
  // The final four bytes are copied raw, never interpreted, so ToBytes writes them back exactly as
  // received.
  std::memcpy(b.tail.data(), p + 36, 4);
  return b;
}

void KLineBar::ToBytes(uint8_t* p) const {
  platform::PutU32(p + 0, time);
  platform::PutI32(p + 4, open);
  platform::PutI32(p + 8, high);
  platform::PutI32(p + 12, low);
  platform::PutI32(p + 16, close);
  platform::PutI32(p + 20, openInterest);
  platform::PutI32(p + 24, volume);
  platform::PutI32(p + 28, summedValue);
  platform::PutI32(p + 32, averagedValue);
  std::memcpy(p + 36, tail.data(), 4);
}

}  // namespace charts
