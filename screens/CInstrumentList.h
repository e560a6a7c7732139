#pragma once
// The instruments the quote list shows (at most 30), read from and written
// to files of 11-byte records: a signed 16-bit market and the 9-byte quote
// code field. "SelfSelectCode.dat" and the files of the folder "CodeList"
// have this form.
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/Strings.h"
#include "session/CodeRecord.h"

namespace session {
class CCodeTable;
}

namespace screens {

class CInstrumentList {
 public:
  static constexpr int kMaxRows = 30;
  static constexpr size_t kRecordSize = 11;

  // Zeroes the rows, creates a missing file empty, reads the first 30 whole
  // records and keeps those the code table knows, in file order. Returns the
  // row count.
  int LoadCodeFile(platform::WStringView path, const session::CCodeTable& codes);
  // Replaces the file with one record per row.
  bool SaveCodeFile(platform::WStringView path) const;

  // The first row with this market and quote code (compared as a string of
  // at most 8 bytes), or -1.
  int FindRow(uint16_t market, std::string_view quoteCode) const;

  int Count() const { return count_; }
  const session::CodeRecord& Row(int i) const { return rows_[static_cast<size_t>(i)]; }
  const session::CodeRecord* Data() const { return rows_.data(); }
  // Replaces the rows (at most 30 are kept).
  void Assign(const session::CodeRecord* rows, int count);

 private:
  // A row's market and quote code as two numbers, so that finding the row of
  // each pushed quote compares integers in one small array. A code of nine
  // bytes matches nothing (no pushed code is longer than eight).
  struct Key {
    uint64_t code = 0;  // the code's bytes, zero-padded
    uint32_t market = 0;
    bool operator==(const Key&) const = default;
  };
  static Key KeyOf(uint16_t market, std::string_view code);
  void Reindex();

  std::array<session::CodeRecord, kMaxRows> rows_{};
  std::array<Key, kMaxRows> keys_{};
  int count_ = 0;
};

}  // namespace screens
