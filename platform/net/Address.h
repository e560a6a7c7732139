#pragma once
// IPv4 addresses in the classic dotted form.
//
// The programs take server addresses from their lists as dotted text and
// never look names up: a host name is not an address, and the caller gets the
// all-ones address back, with which every connect then fails.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// The value the dotted parser gives for text that is no address. Addresses
// are kept in network byte order, as on the wire.
inline constexpr uint32_t kAddressNone = 0xFFFFFFFFu;

// Parses "a.b.c.d" and the classic short forms "a.b.c", "a.b" and "a", where
// each part is decimal, octal after a leading 0 or hexadecimal after 0x and the
// last part fills the remaining bytes. Nothing may follow the address. Returns
// the address in network byte order, or nothing for a host name, an empty
// text or a part out of range.
std::optional<uint32_t> ParseDottedAddress(std::string_view text);

// ParseDottedAddress, with kAddressNone for text that is no address.
uint32_t DottedAddressOrNone(std::string_view text);

// "127.0.0.1" for an address in network byte order.
std::string FormatDottedAddress(uint32_t address);

// 127.0.0.1 in network byte order.
uint32_t LoopbackAddress();

// The local port an IPv4 socket descriptor is bound to; 0 when it is not
// bound or is no socket.
uint16_t LocalPortOf(int fd);

}  // namespace platform::net
