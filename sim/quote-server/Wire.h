#pragma once
// The quote protocol as the server writes and reads it: frame header, message
// kinds and the record sizes and offsets of every body it handles. Written
// from the protocol's layouts on its own, so that a fault in a client's
// encoder or parser cannot hide behind shared code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim::wire {

inline constexpr size_t kHeaderSize = 10;

enum Kind : uint16_t {
  kLogin = 205,
  kCodeList = 141,
  kCodeListData = 107,
  kQuote = 132,
  kTick = 145,
  kHistory = 147,
  kKeepAlive = 120,
  kFatal = 208,
};

// Request sizes.
inline constexpr size_t kLoginRequestSize = 77;
inline constexpr size_t kCodeListRequestSize = 51;
inline constexpr size_t kQuoteRequestHeadSize = 25;
inline constexpr size_t kQuoteItemSize = 10;
inline constexpr size_t kHistoryRequestHeadSize = 44;
inline constexpr size_t kKeepAliveSize = 11;

// Reply layouts.
inline constexpr size_t kLoginReplyMinSize = 81;
inline constexpr size_t kCodeListBlockSize = 67;  // body offsets 3 to 69
inline constexpr size_t kCodeRecordSize = 42;
inline constexpr size_t kQuoteRecordSize = 171;
inline constexpr size_t kQuoteBodySize = 161;
inline constexpr size_t kTickHeadSize = 15;
inline constexpr size_t kFieldUpdateSize = 5;
inline constexpr size_t kHistoryHeadSize = 24;
inline constexpr size_t kKLineBarSize = 40;
inline constexpr size_t kMinuteRecordSize = 22;

// Largest request body the server accepts. The biggest real request is a
// subscription of a few dozen instruments; anything far larger is not this
// protocol, and the connection is closed instead of buffering it.
inline constexpr uint32_t kMaxRequestBody = 64 * 1024;

// Header + body. `announced` replaces the true body length in the header
// when set (a lying header, for fault tests).
std::string Frame(std::string_view body, uint8_t flags = 0, const uint32_t* announced = nullptr);

// Body offset of a QuoteBody field (the 38 numbers at 9, 13, ..., 157).
inline constexpr size_t QuoteFieldOffset(size_t index) {
  return 9 + 4 * index;
}

}  // namespace sim::wire
