/*
 * Checks the parsing and formatting of dotted IPv4 addresses. ParseDottedAddress takes one to four
 * parts, each decimal, octal (leading zero) or hexadecimal ("0x"), and returns the address in
 * network order. DottedAddressOrNone gives kAddressNone for text that is not an address, and
 * FormatDottedAddress writes an address back as text.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "platform/net/Address.h"

namespace platform::net {
namespace {

TEST(Address, ParsesDottedFormsAndRejectsEverythingElse) {
  struct Case {
    const char* text;
    bool ok;
    // The expected value in host order, read only when ok is true; for "10.0.258", 258 is 0x0102,
    // so the last two bytes give 0x0A000102.
    uint32_t hostOrder;
  };
  const Case cases[] = {
      {"127.0.0.1", true, 0x7F000001},
      {"192.168.1.254", true, 0xC0A801FE},
      {"0.0.0.0", true, 0},
      {"255.255.255.254", true, 0xFFFFFFFE},
      {"10.0.258", true, 0x0A000102},     // last part fills two bytes
      {"127.1", true, 0x7F000001},        // last part fills three bytes
      {"2130706433", true, 0x7F000001},   // one part is the whole address
      {"0x7f.0.0.01", true, 0x7F000001},  // hexadecimal and octal parts
      {"010.0.0.1", true, 0x08000001},    // leading zero is octal
      {"localhost", false, 0},
      {"quote.example", false, 0},
      {"", false, 0},
      {"1.2.3.4.5", false, 0},
      {"256.0.0.1", false, 0},
      {"1.2.3.256", false, 0},
      {"1.2.65536", false, 0},
      {"1.2.3.", false, 0},
      {".1.2.3", false, 0},
      {"1..2.3", false, 0},
      {"1.2.3.4 ", false, 0},
      {"08.1.1.1", false, 0},  // 8 is no octal digit
      {"0x.1.1.1", false, 0},
      {"4294967296", false, 0},
      {"-1.0.0.0", false, 0},
  };
  for (const auto& c : cases) {
    auto parsed = ParseDottedAddress(c.text);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
    // The value is read only when the parse both should and did succeed, so an unexpected failure
    // is reported once, by the check above.
    if (c.ok && parsed) {
      // ntohl turns the network-order result into host order to match hostOrder.
      EXPECT_EQ(ntohl(*parsed), c.hostOrder) << c.text;
    }
  }
}

TEST(Address, HostNameBecomesAllOnesAndFormatsBack) {
  EXPECT_EQ(DottedAddressOrNone("trade.server"), kAddressNone);
  EXPECT_EQ(DottedAddressOrNone("127.0.0.1"), LoopbackAddress());
  EXPECT_EQ(FormatDottedAddress(LoopbackAddress()), "127.0.0.1");
  EXPECT_EQ(FormatDottedAddress(*ParseDottedAddress("10.200.3.45")), "10.200.3.45");
}

}  // namespace
}  // namespace platform::net
