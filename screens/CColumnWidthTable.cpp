/*
 * Moves column widths between a std::map and a flat file of 4-byte records. LoadWidths fills the
 * map and remembers the path that SaveWidths reuses, so nothing can be saved before a load.
 */
#include "screens/CColumnWidthTable.h"

#include <string>

#include "platform/base/Bytes.h"
#include "platform/base/Files.h"

namespace screens {

void CColumnWidthTable::LoadWidths(platform::WStringView path) {
  path_ = platform::WString(path);
  widths_.clear();
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return;
  // A trailing piece shorter than 4 bytes is skipped.
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    widths_.emplace(platform::GetU16(p), platform::GetU16(p + 2));  // emplace keeps the first
  }
}

bool CColumnWidthTable::SaveWidths() {
  if (path_.empty() || !platform::FileExists(path_)) return false;
  std::string bytes;
  if (!platform::ReadWholeFile(path_, bytes)) return false;
  // The file only grows, never shrinks: with 3 entries a 20-byte file keeps its last 8 bytes, and
  // a 6-byte file grows to 12.
  if (bytes.size() < widths_.size() * 4) bytes.resize(widths_.size() * 4);
  size_t at = 0;
  for (const auto& [id, width] : widths_) {
    auto* p = reinterpret_cast<uint8_t*>(bytes.data() + at);
    platform::PutU16(p, id);
    platform::PutU16(p + 2, width);
    at += 4;
  }
  // Whole-file replace, so that a crash while saving keeps the old widths.
  return platform::WriteFileAtomic(path_, bytes);
}

uint16_t CColumnWidthTable::GetWidth(uint16_t columnId) const {
  auto it = widths_.find(columnId);
  return it == widths_.end() ? kDefaultWidth : it->second;
}

}  // namespace screens
