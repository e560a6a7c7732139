#pragma once
// Frames and bodies of the quote-server protocol: every request the clients
// build and every reply they read. Byte-packed, little-endian. Parsers take
// the bytes as received and never read beyond them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Strings.h"
#include "session/CodeRecord.h"
#include "session/QuoteRecord.h"

namespace session {

enum QuoteKind : uint16_t {
  KIND_CODE_LIST_DATA = 107,
  KIND_KEEPALIVE = 120,
  KIND_QUOTE = 132,
  KIND_CODE_LIST = 141,
  KIND_TICK = 145,
  KIND_HISTORY = 147,
  KIND_LOGIN = 205,
  KIND_FATAL = 208,
};

enum PeriodKind : uint8_t {
  kPeriodMinuteLine = 1,
  kPeriodOneMinute = 2,
  kPeriodFiveMinutes = 3,
  kPeriodDay = 4,
  kPeriodWeek = 5,
  kPeriodMonth = 6,
  kPeriodYear = 7,
};

inline constexpr size_t kFrameHeaderSize = 10;
inline constexpr uint8_t kHistoryFrameFlags = 16;
inline constexpr size_t kBodyPrefixSize = 3;  // kind and one byte

// ---- Frames ----------------------------------------------------------------

std::string BuildFrameHeader(uint32_t bodyLength, uint8_t flags);
// Header and body as one block.
std::string BuildFrame(std::string_view body, uint8_t flags = 0);

struct FrameHeader {
  uint32_t bodyLength = 0;
  uint8_t flags = 0;
};
// Needs at least 10 bytes.
std::optional<FrameHeader> ParseFrameHeader(std::string_view bytes);

// A body split into kind and payload (the bytes after the 3-byte prefix).
// Bodies shorter than 4 bytes carry nothing and give no value.
struct Body {
  uint16_t kind = 0;
  std::string_view payload;
};
std::optional<Body> SplitBody(std::string_view body);

// ---- Requests (bodies; frame flags 0 unless noted) --------------------------

// The client value both programs carry in their quote sign-in.
inline constexpr int32_t kQuoteClientValue = 0x20070301;

struct LoginRequest {
  platform::WString extraText;  // at most 20 bytes are sent
  platform::WString userName;   // at most 20 bytes
  platform::WString password;   // at most 16 bytes
  int32_t sessionId = 0;
  int32_t clientValue = 0;
};
inline constexpr size_t kLoginRequestSize = 77;
std::string BuildLoginRequest(const LoginRequest& request);

inline constexpr size_t kCodeListRequestSize = 51;
std::string BuildCodeListRequest(uint16_t market);

struct SubscribeItem {
  uint16_t market = 0;
  std::string quoteCode;  // the first 8 bytes are sent
};
inline constexpr size_t kSubscribeHeadSize = 25;
inline constexpr size_t kSubscribeItemSize = 10;
// Count is sent as 16 bits; items beyond 65,535 are not sent.
std::string BuildSubscribeRequest(std::span<const SubscribeItem> items);

struct HistoryRequest {
  uint8_t periodKind = 0;
  uint16_t market = 0;
  std::string quoteCode;  // 8 bytes
  int32_t sessionId = 0;
  std::string text;  // ASCII request text, sent without terminator
};
inline constexpr size_t kHistoryRequestHeadSize = 44;
// Send with kHistoryFrameFlags.
std::string BuildHistoryRequest(const HistoryRequest& request);
std::string MinuteDataRequestText(uint32_t dayStartServerTime);
std::string KLineRequestText(uint32_t from, uint32_t to, int multiplier);

inline constexpr size_t kKeepAliveSize = 11;
std::string BuildKeepAlive();

// ---- Replies (whole bodies or payloads as noted) -----------------------------

struct LoginReply {
  int32_t sessionId = 0;
  uint8_t result = 0;  // LOGIN_RESULT: 0 is success
  std::vector<uint16_t> marketIds;
};
inline constexpr size_t kLoginReplyMinSize = 81;
// Whole body. Shorter than 81 bytes: no value. A market count larger than the
// body holds is cut to the ids present.
std::optional<LoginReply> ParseLoginReply(std::string_view body);
// The sign-in status text of a LOGIN_RESULT code.
platform::WString LoginResultText(uint8_t result);

struct CodeListReply {
  uint32_t recordCount = 0;  // as announced
  int32_t stamp = 0;
  std::vector<CodeRecord> records;  // the whole records the body holds, at most recordCount
};
inline constexpr size_t kCodeListHeadSize = 70;
// Whole body. A body of 70 bytes or less, or one of another kind, gives no value.
std::optional<CodeListReply> ParseCodeListReply(std::string_view body);

// Payload: 16-bit count, then 171-byte records; no more than the payload holds.
std::vector<QuoteRecord> ParseQuoteSnapshot(std::string_view payload);

struct FieldUpdate {
  uint8_t columnId = 0;
  int32_t value = 0;
};
struct TickHead {
  uint16_t market = 0;
  std::string quoteCode;  // at most 8 bytes
  uint32_t serverTime = 0;
  uint8_t updateCount = 0;           // as announced
  std::vector<FieldUpdate> updates;  // those present, in order
};
inline constexpr size_t kTickHeadSize = 15;
inline constexpr size_t kFieldUpdateSize = 5;
// Payload: count byte, heads, then the updates of head 0, head 1, ...
// Heads that the payload does not hold whole are dropped; updates are handed
// out to the heads in order until none are left.
std::vector<TickHead> ParseTick(std::string_view payload);

struct HistoryReply {
  uint8_t periodKind = 0;
  uint8_t errorCode = 0;
  std::string_view extra;    // the extra bytes the head announces, cut to the payload
  std::string_view records;  // whole records only
  size_t recordSize = 0;     // 22 for the minute line, 40 for bars, 0 for an unknown kind
  size_t RecordCount() const { return recordSize ? records.size() / recordSize : 0; }
};
inline constexpr size_t kHistoryReplyHeadSize = 24;
inline constexpr size_t kMinuteRecordSize = 22;
inline constexpr size_t kKLineBarSize = 40;
// Payload. Shorter than the 24-byte head: no value.
std::optional<HistoryReply> ParseHistoryReply(std::string_view payload);

// Payload: text up to the first zero byte (or the payload's end), ANSI code page.
platform::WString ParseFatalText(std::string_view payload);

}  // namespace session
