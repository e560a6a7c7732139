/*
 * Reads the 24-byte head of a history reply, finds the whole fixed-size records behind its extra
 * bytes, and decodes them as K-line bars through KLineBar::FromBytes.
 */
#include "charts/HistoryReply.h"

#include "platform/base/Bytes.h"

namespace charts {

bool HistoryReplyHead::Parse(const uint8_t* payload, size_t length, HistoryReplyHead& out) {
  if (payload == nullptr || length < kSize) return false;
  out.periodKind = payload[0];
  out.errorCode = payload[1];
  out.basePrice = platform::GetI32(payload + 8);
  out.extraLength = platform::GetU16(payload + 22);
  return true;
}

HistoryRecordSpan FindHistoryRecords(const uint8_t* payload, size_t length, size_t recordSize) {
  HistoryReplyHead head;
  // A zero record size would divide by zero below, and a bare 24-byte head holds nothing.
  if (recordSize == 0 || length <= HistoryReplyHead::kSize || !HistoryReplyHead::Parse(payload, length, head))
    return {};
  if (head.errorCode != 0) return {};
  size_t start = HistoryReplyHead::kSize + head.extraLength;
  if (length < start) return {};
  // Only whole records count: 100 bytes, no extra bytes and 40-byte records leave 76 bytes, so one
  // record.
  return {payload + start, (length - start) / recordSize};
}

std::vector<KLineBar> ReadHistoryBars(const uint8_t* payload, size_t length) {
  HistoryRecordSpan span = FindHistoryRecords(payload, length, KLineBar::kSize);
  std::vector<KLineBar> bars;
  bars.reserve(span.count);
  for (size_t i = 0; i < span.count; ++i) bars.push_back(KLineBar::FromBytes(span.first + i * KLineBar::kSize));
  return bars;
}

}  // namespace charts
