#include "platform/net/Address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform::net {

namespace {

// One numeric part: decimal, 0-prefixed octal or 0x-prefixed hexadecimal.
// Leaves `pos` after the part; false when no digit or an invalid digit is found
// or the value exceeds 32 bits.
bool ParsePart(std::string_view text, size_t& pos, uint64_t& value) {
  int base = 10;
  if (pos < text.size() && text[pos] == '0') {
    base = 8;
    if (pos + 1 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
      base = 16;
      pos += 2;
    }
  }
  size_t start = pos;
  value = 0;
  while (pos < text.size() && text[pos] != '.') {
    char c = text[pos];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    if (digit >= base) return false;
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return false;
    ++pos;
  }
  // "0x" alone is no number; a lone "0" is (it was read as octal zero).
  return pos > start || base == 8;
}

}  // namespace

std::optional<uint32_t> ParseDottedAddress(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t parts[4];
  size_t count = 0;
  size_t pos = 0;
  for (;;) {
    if (count == 4) return std::nullopt;
    if (!ParsePart(text, pos, parts[count])) return std::nullopt;
    ++count;
    if (pos == text.size()) break;
    ++pos;                                        // the dot
    if (pos == text.size()) return std::nullopt;  // trailing dot
  }
  uint32_t host = 0;
  // Every part but the last is one byte; the last fills what remains.
  for (size_t i = 0; i + 1 < count; ++i) {
    if (parts[i] > 0xFF) return std::nullopt;
    host |= static_cast<uint32_t>(parts[i]) << (24 - 8 * i);
  }
  uint64_t last = parts[count - 1];
  uint64_t lastMax = count == 1 ? 0xFFFFFFFFull : (1ull << (8 * (5 - count))) - 1;
  if (last > lastMax) return std::nullopt;
  host |= static_cast<uint32_t>(last);
  return htonl(host);
}

uint32_t DottedAddressOrNone(std::string_view text) {
  return ParseDottedAddress(text).value_or(kAddressNone);
}

std::string FormatDottedAddress(uint32_t address) {
  uint32_t h = ntohl(address);
  return std::to_string(h >> 24) + "." + std::to_string((h >> 16) & 0xFF) + "." + std::to_string((h >> 8) & 0xFF) +
         "." + std::to_string(h & 0xFF);
}

uint32_t LoopbackAddress() {
  return htonl(INADDR_LOOPBACK);
}

uint16_t LocalPortOf(int fd) {
  if (fd < 0) return 0;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return 0;
  return ntohs(sa.sin_port);
}

}  // namespace platform::net
