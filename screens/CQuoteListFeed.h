#pragma once
// The road of pushed quotes into the quote list. The quote client's worker
// thread copies snapshots and field updates into fixed buffers under the
// buffer lock (Store); the user-interface thread applies them to the list's
// cells (Apply), holding the same lock for the whole application.
#include <array>
#include <cstdint>

#include "platform/base/RecursiveLock.h"
#include "platform/base/Strings.h"
#include "session/QuoteRecord.h"

namespace screens {

class CInstrumentList;
class CQuoteColumns;

// Where applied values go: a cell's text and colour (the quote list).
class CQuoteCellSink {
 public:
  virtual ~CQuoteCellSink() = default;
  virtual bool SetCellText(int row, int column, const platform::WString& text, session::ColorRef color) = 0;
};

class CQuoteListFeed {
 public:
  static constexpr int kMaxRecords = 30;
  static constexpr int kMaxHeads = 30;
  static constexpr int kMaxUpdates = 150;
  static constexpr size_t kRecordSize = session::QuoteRecord::kSize;  // 171
  static constexpr size_t kHeadSize = 15;
  static constexpr size_t kUpdateSize = 5;
  static constexpr uintptr_t kSnapshot = 0;  // lParam of the update message
  static constexpr uintptr_t kTicks = 1;

  // Worker thread: copies a KIND_QUOTE or KIND_TICK payload into the
  // buffers. True when the update message is to be posted with `wParam`
  // (records or heads received) and `lParam` (kSnapshot or kTicks); false
  // for a payload that is ignored.
  bool Store(uint16_t kind, int length, const uint8_t* payload, uintptr_t& wParam, intptr_t& lParam);

  // User-interface thread: applies the buffer that `lParam` names to the
  // rows shown with the given columns.
  void Apply(intptr_t lParam, const CInstrumentList& rows, const CQuoteColumns& columns, CQuoteCellSink& sink);

  // Per row: the reference price and the volume base of the last snapshot.
  int32_t RefPrice(int row) const { return refPrice_[static_cast<size_t>(row)]; }
  int32_t PrevVolume(int row) const { return prevVolume_[static_cast<size_t>(row)]; }

  int SnapshotCount() const { return snapshotCount_; }
  int HeadCount() const { return headCount_; }
  int UpdateCount() const { return updateCount_; }

 private:
  void ApplySnapshot(const CInstrumentList& rows, const CQuoteColumns& columns, CQuoteCellSink& sink);
  void ApplyTicks(const CInstrumentList& rows, const CQuoteColumns& columns, CQuoteCellSink& sink);
  void WriteCell(int row, int column, unsigned columnId, int32_t value, const CInstrumentList& rows,
                 CQuoteCellSink& sink);

  platform::RecursiveLock lock_;
  std::array<uint8_t, kMaxRecords * kRecordSize> snapshot_{};
  int snapshotCount_ = 0;
  std::array<uint8_t, kMaxHeads * kHeadSize> heads_{};
  int headCount_ = 0;
  std::array<uint8_t, kMaxUpdates * kUpdateSize> updates_{};
  int updateCount_ = 0;
  std::array<int32_t, kMaxRecords> refPrice_{};
  std::array<int32_t, kMaxRecords> prevVolume_{};
};

}  // namespace screens
