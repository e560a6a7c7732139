/*
 * Fixed-width instrument and market records whose fields live at fixed byte offsets. Every getter
 * and setter reads or writes its field in place through the platform's byte helpers, and all other
 * bytes stay untouched. FromBytes copies exactly one record's size from the pointer it is given.
 * CodeRecordLess orders records by market and then by quote code, the order in which the code
 * table keeps its instruments.
 */
#include "session/CodeRecord.h"

#include <cstring>

#include "platform/base/Bytes.h"

namespace session {

using platform::GetField;
using platform::PutField;

CodeRecord CodeRecord::FromBytes(const void* p) {
  CodeRecord r;
  // The source must hold at least kSize readable bytes, 42 for an instrument, and the copy does
  // not check this.
  std::memcpy(r.bytes.data(), p, kSize);
  return r;
}

uint16_t CodeRecord::Market() const {
  return platform::GetU16(bytes.data());
}
void CodeRecord::SetMarket(uint16_t market) {
  platform::PutU16(bytes.data(), market);
}
std::string_view CodeRecord::Name() const {
  return GetField(bytes.data() + kNameOffset, kNameSize);
}
void CodeRecord::SetName(std::string_view gbk) {
  // The name may fill all 17 bytes of its field. The codes below are limited to 8 bytes within
  // their 9-byte fields.
  PutField(bytes.data() + kNameOffset, kNameSize, gbk, kNameSize);
}
std::string_view CodeRecord::TradeCode() const {
  return GetField(bytes.data() + kTradeCodeOffset, kCodeSize);
}
void CodeRecord::SetTradeCode(std::string_view code) {
  PutField(bytes.data() + kTradeCodeOffset, kCodeSize, code, kMaxCodeLength);
}
std::string_view CodeRecord::QuoteCode() const {
  return GetField(bytes.data() + kQuoteCodeOffset, kCodeSize);
}
void CodeRecord::SetQuoteCode(std::string_view code) {
  PutField(bytes.data() + kQuoteCodeOffset, kCodeSize, code, kMaxCodeLength);
}

bool CodeRecordLess::operator()(const CodeRecord& a, const CodeRecord& b) const {
  uint16_t ma = a.Market(), mb = b.Market();
  // The market decides first, so market 1 with code "600000" sorts before market 2 with code
  // "000001".
  if (ma != mb) return ma < mb;
  // Unsigned byte-wise comparison of the (bounded) codes, as strcmp does.
  return a.QuoteCode() < b.QuoteCode();
}

MarketRecord MarketRecord::FromBytes(const void* p) {
  MarketRecord r;
  std::memcpy(r.bytes.data(), p, kSize);
  return r;
}

uint16_t MarketRecord::Market() const {
  return platform::GetU16(bytes.data());
}
void MarketRecord::SetMarket(uint16_t market) {
  platform::PutU16(bytes.data(), market);
}
std::string_view MarketRecord::Name() const {
  return GetField(bytes.data() + kNameOffset, kNameSize);
}
void MarketRecord::SetName(std::string_view gbk) {
  PutField(bytes.data() + kNameOffset, kNameSize, gbk, kNameSize);
}
uint16_t MarketRecord::CodeCount() const {
  // The 2-byte count follows the name field, which starts at byte 2 and is 25 bytes long, so the
  // count sits at byte 27. The 4-byte stamp sits at 29, and bytes 33 to 56 are carried without
  // being read.
  return platform::GetU16(bytes.data() + kCountOffset);
}
void MarketRecord::SetCodeCount(uint16_t count) {
  platform::PutU16(bytes.data() + kCountOffset, count);
}
int32_t MarketRecord::Stamp() const {
  return platform::GetI32(bytes.data() + kStampOffset);
}
void MarketRecord::SetStamp(int32_t stamp) {
  platform::PutI32(bytes.data() + kStampOffset, stamp);
}

}  // namespace session
