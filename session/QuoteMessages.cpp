/*
 * Builds each request in a zero-filled string of fixed size, writing little-endian numbers and cut
 * text fields at fixed offsets. Each reply parser checks the minimum size first, then clamps every
 * announced count to what the bytes hold. Frames put a 10-byte header before a body, and SplitBody
 * separates a body's 16-bit kind from its payload so the client can pick a parser.
 */
#include "session/QuoteMessages.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"

namespace session {
namespace {

using platform::GetI32;
using platform::GetU16;
using platform::GetU32;
using platform::PutField;
using platform::PutI32;
using platform::PutU16;
using platform::PutU32;

// Callers size the string first, so each offset they pass stays inside it.
uint8_t* At(std::string& s, size_t offset) {
  return reinterpret_cast<uint8_t*>(s.data()) + offset;
}
const uint8_t* At(std::string_view s, size_t offset) {
  return reinterpret_cast<const uint8_t*>(s.data()) + offset;
}

// Bytes a builder does not write stay zero, such as byte 2 of every request and bytes 71 to 76 of
// the login body.
std::string Zeros(size_t n) {
  return std::string(n, '\0');
}

// Texts go out in the device's ANSI code page, cut to the field's maximum.
void PutText(std::string& body, size_t offset, size_t fieldSize, platform::WStringView text, size_t maxLen) {
  // Example: the user name gets at most 20 bytes of its 21-byte field.
  PutField(At(body, offset), fieldSize, platform::WideToMultiByte(platform::kCpAnsi, text), maxLen);
}

}  // namespace

// Body length as 32 bits at offset 0 and the flags byte at both 4 and 5, the rest zero;
// ParseFrameHeader reads only the copy at 4.
std::string BuildFrameHeader(uint32_t bodyLength, uint8_t flags) {
  std::string h = Zeros(kFrameHeaderSize);
  PutU32(At(h, 0), bodyLength);
  h[4] = static_cast<char>(flags);
  h[5] = static_cast<char>(flags);
  return h;
}

std::string BuildFrame(std::string_view body, uint8_t flags) {
  std::string frame = BuildFrameHeader(static_cast<uint32_t>(body.size()), flags);
  frame.append(body);
  return frame;
}

std::optional<FrameHeader> ParseFrameHeader(std::string_view bytes) {
  if (bytes.size() < kFrameHeaderSize) return std::nullopt;
  return FrameHeader{GetU32(At(bytes, 0)), static_cast<uint8_t>(bytes[4])};
}

std::optional<Body> SplitBody(std::string_view body) {
  if (body.size() < 4) return std::nullopt;
  // The payload starts at byte 3, after the kind and one byte; the 4-byte minimum means a payload
  // always holds at least one byte.
  return Body{GetU16(At(body, 0)), body.substr(kBodyPrefixSize)};
}

// The 77 bytes hold kind at 0, extra text at 3, user name at 24, password at 45, session id at 63
// and client value at 67.
std::string BuildLoginRequest(const LoginRequest& r) {
  std::string b = Zeros(kLoginRequestSize);
  PutU16(At(b, 0), KIND_LOGIN);
  PutText(b, 3, 21, r.extraText, 20);
  PutText(b, 24, 21, r.userName, 20);
  PutText(b, 45, 18, r.password, 16);
  PutI32(At(b, 63), r.sessionId);
  PutI32(At(b, 67), r.clientValue);
  return b;
}

// Count 1 at offset 3 and the market at 45, in a 51-byte body.
std::string BuildCodeListRequest(uint16_t market) {
  std::string b = Zeros(kCodeListRequestSize);
  PutU16(At(b, 0), KIND_CODE_LIST);
  PutU16(At(b, 3), 1);
  PutU16(At(b, 45), market);
  return b;
}

std::string BuildSubscribeRequest(std::span<const SubscribeItem> items) {
  size_t n = std::min<size_t>(items.size(), 0xFFFF);
  // Example: 3 items give 25 + 30 = 55 bytes, with items at offsets 25, 35 and 45, each a market
  // followed by an 8-byte code.
  std::string b = Zeros(kSubscribeHeadSize + kSubscribeItemSize * n);
  PutU16(At(b, 0), KIND_QUOTE);
  PutU16(At(b, 3), static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) {
    size_t off = kSubscribeHeadSize + kSubscribeItemSize * i;
    PutU16(At(b, off), items[i].market);
    PutField(At(b, off + 2), 8, items[i].quoteCode, 8);
  }
  return b;
}

std::string BuildHistoryRequest(const HistoryRequest& r) {
  std::string b = Zeros(kHistoryRequestHeadSize);
  PutU16(At(b, 0), KIND_HISTORY);
  b[3] = static_cast<char>(r.periodKind);
  PutU16(At(b, 6), r.market);
  PutField(At(b, 8), 8, r.quoteCode, 8);
  PutI32(At(b, 20), r.sessionId);
  // The text follows the 44-byte head with no terminator and no length field.
  b.append(r.text);
  return b;
}

std::string MinuteDataRequestText(uint32_t dayStartServerTime) {
  char buf[64];
  // Example: a day start of 1000 gives "reqkind=new,reqoffset=0-1000,klinetimes=1,".
  std::snprintf(buf, sizeof buf, "reqkind=new,reqoffset=0-%u,klinetimes=1,", dayStartServerTime);
  return buf;
}

std::string KLineRequestText(uint32_t from, uint32_t to, int multiplier) {
  char buf[96];
  // from is written before to; RequestHistory passes its lower bound first.
  std::snprintf(buf, sizeof buf, "reqkind=his,reqoffset=%u-%u,klinetimes=%d,", from, to, multiplier);
  return buf;
}

std::string BuildKeepAlive() {
  std::string b = Zeros(kKeepAliveSize);
  PutU16(At(b, 0), KIND_KEEPALIVE);
  return b;
}

std::optional<LoginReply> ParseLoginReply(std::string_view body) {
  if (body.size() < kLoginReplyMinSize) return std::nullopt;
  LoginReply r;
  // Session id at 63, result at 77, market count at 79, ids from 81. Example: an 85-byte body
  // announcing 5 ids yields 2.
  r.sessionId = GetI32(At(body, 63));
  r.result = static_cast<uint8_t>(body[77]);
  size_t count = std::min<size_t>(GetU16(At(body, 79)), (body.size() - kLoginReplyMinSize) / 2);
  r.marketIds.reserve(count);
  for (size_t i = 0; i < count; ++i) r.marketIds.push_back(GetU16(At(body, kLoginReplyMinSize + 2 * i)));
  return r;
}

platform::WString LoginResultText(uint8_t result) {
  switch (result) {
    case 0:
      return u"验证成功!";
    case 1:
      return u"用户已经存在!";
    case 2:
      return u"用户不存在!";
    case 3:
      return u"口令错误！";
    case 4:
      return u"授权不足!";
    case 5:
      return u"用户被锁定,当前禁止登陆!";
    case 6:
      return u"系统正在维护,请稍后再试!";
    case 8:
      return u"没有权限或者错误的登陆来源!";
    case 9:
      return u"有效期已过!";
    case 10:
      return u"费用不足!";
    // Code 7 and every code not listed share this text.
    default:
      return u"未知错误!";
  }
}

std::optional<CodeListReply> ParseCodeListReply(std::string_view body) {
  // The size check is strict, so a 70-byte head with no records gives no value.
  if (body.size() <= kCodeListHeadSize || GetU16(At(body, 0)) != KIND_CODE_LIST_DATA) return std::nullopt;
  CodeListReply r;
  r.recordCount = GetU32(At(body, 9));
  r.stamp = GetI32(At(body, 42));
  size_t present = (body.size() - kCodeListHeadSize) / CodeRecord::kSize;
  // Example: 10 records announced with room for 3 whole ones gives 3 records, while recordCount
  // stays 10.
  size_t n = std::min<size_t>(r.recordCount, present);
  r.records.reserve(n);
  for (size_t i = 0; i < n; ++i)
    r.records.push_back(CodeRecord::FromBytes(At(body, kCodeListHeadSize + CodeRecord::kSize * i)));
  return r;
}

std::vector<QuoteRecord> ParseQuoteSnapshot(std::string_view payload) {
  std::vector<QuoteRecord> out;
  // A payload under 2 bytes gives an empty list rather than no value.
  if (payload.size() < 2) return out;
  size_t n = std::min<size_t>(GetU16(At(payload, 0)), (payload.size() - 2) / QuoteRecord::kSize);
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back(QuoteRecord::FromBytes(At(payload, 2 + QuoteRecord::kSize * i)));
  return out;
}

std::vector<TickHead> ParseTick(std::string_view payload) {
  std::vector<TickHead> heads;
  if (payload.empty()) return heads;
  // The count is a single byte, so there are at most 255 heads.
  size_t n = std::min<size_t>(static_cast<uint8_t>(payload[0]), (payload.size() - 1) / kTickHeadSize);
  heads.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* h = At(payload, 1 + kTickHeadSize * i);
    TickHead head;
    head.market = GetU16(h);
    head.quoteCode = std::string(platform::GetField(h + 2, 8));
    head.serverTime = GetU32(h + 10);
    head.updateCount = h[14];
    heads.push_back(std::move(head));
  }
  // Updates start after the heads actually read, not after the announced count.
  size_t pos = 1 + kTickHeadSize * n;
  // Example: 2 heads end at 31, and a 44-byte payload leaves room for 2 updates; heads announcing
  // 1 and 3 get 1 update each.
  size_t available = (payload.size() - pos) / kFieldUpdateSize;
  for (auto& head : heads) {
    size_t take = std::min<size_t>(head.updateCount, available);
    head.updates.reserve(take);
    for (size_t k = 0; k < take; ++k, pos += kFieldUpdateSize)
      head.updates.push_back(FieldUpdate{*At(payload, pos), GetI32(At(payload, pos + 1))});
    available -= take;
  }
  return heads;
}

std::optional<HistoryReply> ParseHistoryReply(std::string_view payload) {
  if (payload.size() < kHistoryReplyHeadSize) return std::nullopt;
  HistoryReply r;
  r.periodKind = static_cast<uint8_t>(payload[0]);
  r.errorCode = static_cast<uint8_t>(payload[1]);
  std::string_view rest = payload.substr(kHistoryReplyHeadSize);
  // The extra length sits at bytes 22 and 23; records follow the extra bytes.
  size_t extra = std::min<size_t>(GetU16(At(payload, 22)), rest.size());
  r.extra = rest.substr(0, extra);
  rest = rest.substr(extra);
  if (r.periodKind == kPeriodMinuteLine)
    r.recordSize = kMinuteRecordSize;
  else if (r.periodKind >= kPeriodOneMinute && r.periodKind <= kPeriodYear)
    r.recordSize = kKLineBarSize;
  // Records are cut to whole ones, so 50 bytes of minute records keep 44; a period outside 1..7
  // gives none.
  r.records = r.recordSize ? rest.substr(0, rest.size() / r.recordSize * r.recordSize) : std::string_view{};
  return r;
}

platform::WString ParseFatalText(std::string_view payload) {
  if (payload.empty()) return {};
  // A payload of only zero bytes gives empty text.
  return platform::MultiByteToWide(platform::kCpAnsi, platform::GetField(payload.data(), payload.size()));
}

}  // namespace session
