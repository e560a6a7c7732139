/*
 * Carries pushed quote messages from the worker thread to the list's cells through fixed buffers.
 * A snapshot sets every shown column of each matched row and records the row's reference price and
 * volume base. A tick then changes single fields and derives the change, change ratio and
 * difference from those bases. Store only copies the payload and names the buffer, and Apply later
 * reads it under the same lock, so a later Store waits until the cells are written.
 */
#include "screens/CQuoteListFeed.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "platform/base/Bytes.h"
#include "screens/CInstrumentList.h"
#include "screens/CQuoteColumns.h"
#include "session/QuoteMessages.h"

namespace screens {

namespace {

constexpr size_t kBodyOffset = 10;         // of a record: market, code, then the body
constexpr size_t kReferenceOffset = 45;    // body field of column 6
constexpr size_t kPrevVolumeOffset = 109;  // body field of column 48

// The 8-byte code field up to its first zero byte, or all 8 bytes when it has none.
std::string_view CodeField(const uint8_t* p) {
  std::string_view v(reinterpret_cast<const char*>(p), 8);
  return v.substr(0, std::min(v.find('\0'), v.size()));
}

// The change in ten-thousandths of the reference, in 64 bits so that the
// product cannot overflow; 0 without a positive reference.
int32_t ChangeRatio(int32_t last, int32_t ref) {
  if (ref <= 0) return 0;
  // For example, a last price of 1050 against a reference of 1000 gives 50 * 10000 / 1000 = 500,
  // and the division truncates toward zero.
  int64_t ratio = (static_cast<int64_t>(last) - ref) * 10000 / ref;
  return static_cast<int32_t>(
      std::clamp<int64_t>(ratio, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t WrappingDifference(int32_t a, int32_t b) {
  // Subtracts in unsigned arithmetic, so the result wraps modulo 2^32 instead of overflowing a
  // signed int.
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

bool CQuoteListFeed::Store(uint16_t kind, int length, const uint8_t* payload, uintptr_t& wParam, intptr_t& lParam) {
  if (length < 0 || (length > 0 && payload == nullptr)) return false;
  const size_t len = static_cast<size_t>(length);
  if (kind == session::KIND_QUOTE) {
    if (len < 2 + kRecordSize) return false;
    // A declared count of 40 with 515 bytes (2 + 3 * 171) keeps 3 records, and the cap of 30
    // bounds the copy into snapshot_.
    size_t n = std::min<size_t>({platform::GetU16(payload), (len - 2) / kRecordSize, kMaxRecords});
    {
      platform::RecursiveLockGuard guard(lock_);
      snapshotCount_ = static_cast<int>(n);
      std::memcpy(snapshot_.data(), payload + 2, n * kRecordSize);
    }
    wParam = n;
    lParam = kSnapshot;
    return true;
  }
  if (kind == session::KIND_TICK) {
    // A tick payload is a head-count byte, that many 15-byte heads, then 5-byte updates, each a
    // field id byte and a 32-bit value.
    if (len < 1 || payload[0] == 0) return false;
    const size_t c = payload[0];
    // Only heads the payload holds whole are kept.
    const size_t kept = std::min<size_t>({c, kMaxHeads, (len - 1) / kHeadSize});
    // Updates are located after all declared heads, including those not kept, so a short head part
    // does not shift them.
    const size_t updatesAt = 1 + kHeadSize * c;
    const size_t u = len > updatesAt ? std::min<size_t>((len - updatesAt) / kUpdateSize, kMaxUpdates) : 0;
    {
      platform::RecursiveLockGuard guard(lock_);
      heads_.fill(0);
      updates_.fill(0);
      headCount_ = static_cast<int>(kept);
      std::memcpy(heads_.data(), payload + 1, kept * kHeadSize);
      updateCount_ = static_cast<int>(u);
      if (u > 0) std::memcpy(updates_.data(), payload + updatesAt, u * kUpdateSize);
    }
    // wParam carries the declared head count, not the number kept.
    wParam = c;
    lParam = kTicks;
    return true;
  }
  return false;
}

void CQuoteListFeed::Apply(intptr_t lParam, const CInstrumentList& rows, const CQuoteColumns& columns,
                           CQuoteCellSink& sink) {
  platform::RecursiveLockGuard guard(lock_);
  if (lParam == static_cast<intptr_t>(kSnapshot))
    ApplySnapshot(rows, columns, sink);
  else if (lParam == static_cast<intptr_t>(kTicks))
    ApplyTicks(rows, columns, sink);
}

void CQuoteListFeed::WriteCell(int row, int column, unsigned columnId, int32_t value, const CInstrumentList& rows,
                               CQuoteCellSink& sink) {
  session::ColorRef color = session::kColorUnchanged;
  platform::WString text =
      session::FormatQuoteCell(columnId, value, refPrice_[static_cast<size_t>(row)], rows.Row(row), color);
  sink.SetCellText(row, column, text, color);
}

void CQuoteListFeed::ApplySnapshot(const CInstrumentList& rows, const CQuoteColumns& columns, CQuoteCellSink& sink) {
  // Cleared first, so a row missing from this snapshot gets a base of 0, which ChangeRatio treats
  // as having no reference.
  refPrice_.fill(0);
  prevVolume_.fill(0);
  for (int i = 0; i < snapshotCount_; ++i) {
    const uint8_t* rec = snapshot_.data() + static_cast<size_t>(i) * kRecordSize;
    int row = rows.FindRow(platform::GetU16(rec), CodeField(rec + 2));
    if (row < 0) continue;
    const session::QuoteBody body = session::QuoteBody::FromBytes(rec + kBodyOffset);
    refPrice_[static_cast<size_t>(row)] = body.FieldAt(kReferenceOffset);
    prevVolume_[static_cast<size_t>(row)] = body.FieldAt(kPrevVolumeOffset);
    for (int k = 1; k <= columns.ColumnCount(); ++k) {
      unsigned id = columns.ColumnId(k);
      WriteCell(row, k, id, session::GetQuoteField(id, body), rows, sink);
    }
  }
}

void CQuoteListFeed::ApplyTicks(const CInstrumentList& rows, const CQuoteColumns& columns, CQuoteCellSink& sink) {
  int next = 0;  // running index into the updates
  for (int h = 0; h < headCount_; ++h) {
    const uint8_t* head = heads_.data() + static_cast<size_t>(h) * kHeadSize;
    // Byte 14 of a head is the number of updates that belong to it.
    const int count = head[14];
    const int row = rows.FindRow(platform::GetU16(head), CodeField(head + 2));
    if (row >= 0) {
      int32_t last = -1, volume = -1;
      // Capped by the updates actually stored, so a head that claims more than arrived reads only
      // what exists.
      const int end = std::min(next + count, updateCount_);
      for (int j = next; j < end; ++j) {
        const uint8_t* item = updates_.data() + static_cast<size_t>(j) * kUpdateSize;
        const unsigned id = item[0];
        const int32_t value = platform::GetI32(item + 1);
        const int k = columns.FindTitleColumn(static_cast<uint16_t>(id));
        // Fields without a shown column are skipped but still count as consumed.
        if (k < 0) continue;
        if (id == session::kColLast) last = value;
        if (id == 11) volume = value;
        WriteCell(row, k, id, value, rows, sink);
      }
      const int32_t ref = refPrice_[static_cast<size_t>(row)];
      // A value of -1 means no last price came in this tick, so the derived columns are left as
      // they are.
      if (last != -1) {
        if (int k = columns.FindTitleColumn(session::kColChange); k > 0)
          WriteCell(row, k, session::kColChange, WrappingDifference(last, ref), rows, sink);
        if (int k = columns.FindTitleColumn(session::kColChangeRatio); k > 0)
          WriteCell(row, k, session::kColChangeRatio, ChangeRatio(last, ref), rows, sink);
      }
      if (volume != -1) {
        if (int k = columns.FindTitleColumn(session::kColDifference); k > 0)
          WriteCell(row, k, session::kColDifference, WrappingDifference(volume, prevVolume_[static_cast<size_t>(row)]),
                    rows, sink);
      }
    }
    // Advanced even when the row is not found, which keeps the following heads aligned with their
    // updates.
    next += count;
  }
}

}  // namespace screens
