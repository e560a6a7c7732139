#include "session/TextHelpers.h"

#include <cstring>

#include "platform/base/CodePage.h"
#include "platform/base/Time.h"

namespace session {

platform::WString GbkToWide(const char* gbk) {
  if (!gbk) return {};
  return platform::MultiByteToWide(platform::kCpGbk, std::string_view(gbk, std::strlen(gbk)));
}

platform::WString GbkToWide(std::string_view gbk) {
  size_t zero = gbk.find('\0');
  if (zero != std::string_view::npos) gbk = gbk.substr(0, zero);
  return platform::MultiByteToWide(platform::kCpGbk, gbk);
}

std::string_view GbkPrefix(std::string_view gbk, size_t maxBytes) {
  // In GBK a byte from 0x81 on leads a two-byte character; below it is one
  // byte by itself.
  size_t at = 0;
  while (at < gbk.size()) {
    const size_t width = static_cast<unsigned char>(gbk[at]) >= 0x81 ? 2 : 1;
    if (at + width > maxBytes || at + width > gbk.size()) break;
    at += width;
  }
  return gbk.substr(0, at);
}

std::string AnsiFieldText(platform::WStringView text, size_t maxBytes) {
  return std::string(GbkPrefix(platform::WideToMultiByte(platform::kCpAnsi, text), maxBytes));
}

std::unique_ptr<char[]> WideToGbk(platform::WStringView text) {
  if (text.empty()) return nullptr;
  // The buffer is sized from the converted bytes themselves, so it always
  // fits what the GBK conversion writes.
  std::string bytes = platform::WideToMultiByte(platform::kCpGbk, text);
  auto out = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(out.get(), bytes.data(), bytes.size());
  out[bytes.size()] = '\0';
  return out;
}

uint32_t ToServerTime(int64_t deviceTime, int zoneHours) {
  return static_cast<uint32_t>(deviceTime) + static_cast<uint32_t>(zoneHours) * 3600u + kServerEpochOffset;
}

void FromServerTime(int64_t& deviceTime, uint32_t serverTime, int /*zoneHours*/) {
  uint32_t low = serverTime - kServerEpochOffset + static_cast<uint32_t>(platform::TimeZoneStandardBiasMinutes()) * 60u;
  deviceTime = static_cast<int64_t>(low);  // high 32 bits are zero
}

}  // namespace session
