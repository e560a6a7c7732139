#pragma once
// Text and time helpers shared by the quote client and the trading client.
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/base/Strings.h"

namespace session {

// GBK bytes (code page 936) to UTF-16. The pointer form reads up to the
// terminating zero; the view form stops at the first zero byte or at the end
// of the view, so a fixed field without a terminator is never overrun.
platform::WString GbkToWide(const char* gbk);
platform::WString GbkToWide(std::string_view gbk);

// UTF-16 to a zero-terminated GBK byte string owned by the caller; null for
// an empty string.
std::unique_ptr<char[]> WideToGbk(platform::WStringView text);

// The text as the device's code page (GBK) writes it into a fixed field: at
// most maxBytes bytes, cut before a double-byte character that would not fit
// whole, so that the field never ends in half a character.
std::string AnsiFieldText(platform::WStringView text, size_t maxBytes);
// The longest prefix of GBK bytes of at most maxBytes that ends at a
// character boundary.
std::string_view GbkPrefix(std::string_view gbk, size_t maxBytes);

inline constexpr uint32_t kServerEpochOffset = 2208988800u;  // 1900-01-01 to 1970-01-01

// Device time (seconds since 1970, UTC) to the market's server time.
uint32_t ToServerTime(int64_t deviceTime, int zoneHours);

// Server time to a device time that, shown in the device's local time, reads
// as the market's clock. The zone hours do not enter the result.
void FromServerTime(int64_t& deviceTime, uint32_t serverTime, int zoneHours);

inline uint32_t TruncateToDay(uint32_t seconds) {
  return seconds / 86400u * 86400u;
}

}  // namespace session
