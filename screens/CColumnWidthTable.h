#pragma once
// Column widths of the quote list, kept per column id in
// "TitleVolumeWidth.dat" (pairs of 16-bit id and width; id 0 is the name
// column).
#include <cstdint>
#include <map>

#include "platform/base/Strings.h"

namespace screens {

class CColumnWidthTable {
 public:
  static constexpr uint16_t kDefaultWidth = 60;

  // Remembers the path and reads its whole pairs; an id met again keeps its
  // first width. A file that cannot be read leaves the table empty.
  void LoadWidths(platform::WStringView path);
  // Rewrites the remembered file with every entry in ascending id order. The
  // program never creates this file: when it is missing nothing is saved.
  // Entries the file held beyond those written stay as they were.
  bool SaveWidths();
  uint16_t GetWidth(uint16_t columnId) const;
  void SetWidth(uint16_t columnId, uint16_t width) { widths_[columnId] = width; }
  const std::map<uint16_t, uint16_t>& Widths() const { return widths_; }

 private:
  std::map<uint16_t, uint16_t> widths_;
  platform::WString path_;
};

}  // namespace screens
