#pragma once
// Reading the body of an http or https URL into a caller's buffer with
// libcurl's easy interface, one handle per call. Any thread may call; the
// calls share nothing but libcurl's one-time initialisation.
#include <cstdint>

namespace pashlet {

// Bounds of one read. Connect and whole-transfer time-outs may be shortened
// (never lengthened) through PASHLET_CONNECT_TIMEOUT_MS and
// PASHLET_TRANSFER_TIMEOUT_MS, which the tests use.
constexpr long kConnectTimeoutMs = 15000;
constexpr long kTransferTimeoutMs = 60000;
constexpr long kMaxRedirects = 5;

// The body's bytes up to `size`; stops the transfer once the buffer is full
// (a success of `size` bytes). 0 for a null URL or buffer, size 0, a scheme
// other than http or https (also on a redirect), too many redirects, a final
// status outside 200 to 299, a certificate that does not verify, a time-out or
// any other failure. Never writes past `size`.
uint32_t GetUrlBuffer(const char16_t* url, void* buffer, uint32_t size);

// Ends libcurl's global state if GetUrlBuffer started it (the library's
// unload routine calls it; no call may run then).
void EndUrlFetching();

}  // namespace pashlet
