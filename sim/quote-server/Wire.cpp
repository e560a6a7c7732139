/*
 * Prepends the ten-byte frame header to a body.
 */
#include "sim/quote-server/Wire.h"

#include "platform/base/Bytes.h"

namespace sim::wire {

std::string Frame(std::string_view body, uint8_t flags, const uint32_t* announced) {
  std::string out(kHeaderSize, '\0');
  platform::PutU32(out.data(), announced ? *announced : static_cast<uint32_t>(body.size()));
  // The flags byte goes at offsets 4 and 5; bytes 6 to 9 stay zero.
  out[4] = static_cast<char>(flags);
  out[5] = static_cast<char>(flags);
  out.append(body);
  return out;
}

}  // namespace sim::wire
