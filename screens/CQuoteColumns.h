#pragma once
// The quote list's columns: the caption catalogue "AllTitle.dat" (13-byte
// records of a 16-bit column id and an 11-byte GBK caption) and the user's
// chosen columns "SelfSelectTitle.dat" (a 16-bit count, then the ids in
// display order).
#include <array>
#include <cstdint>
#include <string_view>

#include "platform/base/Strings.h"

namespace screens {

struct TitleRecord {
  static constexpr size_t kSize = 13;
  static constexpr size_t kCaptionSize = 11;
  uint16_t columnId = 0;
  std::array<char, kCaptionSize> caption{};  // GBK, zero-padded

  std::string_view Caption() const;  // up to the first zero byte
};

class CQuoteColumns {
 public:
  static constexpr int kMaxTitles = 41;
  static constexpr int kMaxColumns = 41;

  // Zeroes the records, creates a missing file empty, reads at most 41
  // whole records; returns how many.
  int LoadAllTitles(platform::WStringView path);
  // Zeroes the ids, creates a missing file empty, reads the count (cut to
  // the ids the file holds and to 41) and the ids.
  void LoadTitleIds(platform::WStringView path);
  // Replaces the file with the count and the ids.
  bool SaveTitleIds(platform::WStringView path) const;

  // The caption of the first record with the id; " " when none has it.
  platform::WString TitleTextOf(uint16_t columnId) const;
  // The id of the first record whose GBK caption equals the caption's GBK
  // bytes; 0 when none does or the caption is empty.
  uint16_t FindTitleIdByName(platform::WStringView caption) const;

  int TitleCount() const { return titleCount_; }
  const TitleRecord& Title(int i) const { return titles_[static_cast<size_t>(i)]; }

  // Element 0: number of quote columns; then the id of list column 1, 2, ...
  std::array<uint16_t, kMaxColumns + 1>& ColumnIds() { return ids_; }
  const std::array<uint16_t, kMaxColumns + 1>& ColumnIds() const { return ids_; }
  int ColumnCount() const { return ids_[0]; }
  uint16_t ColumnId(int listColumn) const { return ids_[static_cast<size_t>(listColumn)]; }
  // List column (1 to the count) of the first column with the id, or -1.
  int FindTitleColumn(uint16_t columnId) const;

 private:
  std::array<TitleRecord, kMaxTitles> titles_{};
  int titleCount_ = 0;
  std::array<uint16_t, kMaxColumns + 1> ids_{};
};

}  // namespace screens
