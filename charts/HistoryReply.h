#pragma once
// The payload of a history reply: a 24-byte head, `extraLength` bytes nobody
// reads, then fixed-size records (K-line bars, or minute records for the
// time-share chart).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "charts/KLineBar.h"

namespace charts {

struct HistoryReplyHead {
  static constexpr size_t kSize = 24;

  uint8_t periodKind = 0;  // 1 time-share, 2 one minute, 3 five minutes, 4 day, 5 week, 6 month, 7 year
  uint8_t errorCode = 0;   // 0: records follow; otherwise the server's error code
  int32_t basePrice = 0;
  uint16_t extraLength = 0;

  // False when the payload is too short to hold a head.
  static bool Parse(const uint8_t* payload, size_t length, HistoryReplyHead& out);
};

// Where the records of a payload start and how many whole records of
// `recordSize` bytes follow. A payload of 24 bytes or less, one shorter than
// the head plus its extra bytes, or one whose head carries an error code holds
// no records. Bytes after the last whole record are ignored.
struct HistoryRecordSpan {
  const uint8_t* first = nullptr;
  size_t count = 0;
};
HistoryRecordSpan FindHistoryRecords(const uint8_t* payload, size_t length, size_t recordSize);

// The K-line bars of a payload, oldest first (empty on error or short input).
std::vector<KLineBar> ReadHistoryBars(const uint8_t* payload, size_t length);

}  // namespace charts
