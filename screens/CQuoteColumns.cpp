/*
 * Loads and saves the two column files into fixed arrays and answers lookups between column ids,
 * GBK captions and list column positions. Lookups see only what the last load read.
 */
#include "screens/CQuoteColumns.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/Bytes.h"
#include "platform/base/Files.h"
#include "session/TextHelpers.h"

namespace screens {

std::string_view TitleRecord::Caption() const {
  std::string_view all(caption.data(), caption.size());
  // Without a zero byte, find returns npos and the minimum keeps all 11 bytes.
  return all.substr(0, std::min(all.find('\0'), all.size()));
}

int CQuoteColumns::LoadAllTitles(platform::WStringView path) {
  titles_ = {};
  titleCount_ = 0;
  platform::EnsureFileExists(path);
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return 0;
  // A trailing partial record is dropped, so a 30-byte file gives two records.
  int n = static_cast<int>(std::min<size_t>(bytes.size() / TitleRecord::kSize, kMaxTitles));
  for (int i = 0; i < n; ++i) {
    const char* p = bytes.data() + static_cast<size_t>(i) * TitleRecord::kSize;
    TitleRecord& r = titles_[static_cast<size_t>(i)];
    r.columnId = platform::GetU16(p);
    std::memcpy(r.caption.data(), p + 2, TitleRecord::kCaptionSize);
  }
  titleCount_ = n;
  return n;
}

void CQuoteColumns::LoadTitleIds(platform::WStringView path) {
  ids_ = {};
  platform::EnsureFileExists(path);
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes) || bytes.size() < 2) return;
  // These are the words the file holds after the leading count: a 7-byte file holds 3 words, so at
  // most 2 ids.
  size_t words = bytes.size() / 2 - 1;
  size_t count = std::min<size_t>({platform::GetU16(bytes.data()), words, kMaxColumns});
  // Element 0 stores the cut count, so ColumnCount never exceeds the number of ids actually read.
  ids_[0] = static_cast<uint16_t>(count);
  for (size_t i = 0; i < count; ++i) ids_[i + 1] = platform::GetU16(bytes.data() + 2 + 2 * i);
}

bool CQuoteColumns::SaveTitleIds(platform::WStringView path) const {
  // The count written is the capped one, so it matches the number of ids that follow it.
  size_t count = std::min<size_t>(ids_[0], kMaxColumns);
  std::string bytes(2 + 2 * count, '\0');
  for (size_t i = 0; i <= count; ++i)
    platform::PutU16(bytes.data() + 2 * i, i == 0 ? static_cast<uint16_t>(count) : ids_[i]);
  return platform::WriteFileAtomic(path, bytes);
}

platform::WString CQuoteColumns::TitleTextOf(uint16_t columnId) const {
  for (int i = 0; i < titleCount_; ++i)
    if (titles_[static_cast<size_t>(i)].columnId == columnId)
      return session::GbkToWide(titles_[static_cast<size_t>(i)].Caption());
  return u" ";
}

uint16_t CQuoteColumns::FindTitleIdByName(platform::WStringView caption) const {
  if (caption.empty()) return 0;
  auto gbk = session::WideToGbk(caption);
  // A caption that does not convert to GBK finds nothing.
  if (!gbk) return 0;
  std::string_view wanted(gbk.get());
  for (int i = 0; i < titleCount_; ++i)
    if (titles_[static_cast<size_t>(i)].Caption() == wanted) return titles_[static_cast<size_t>(i)].columnId;
  return 0;
}

int CQuoteColumns::FindTitleColumn(uint16_t columnId) const {
  // Positions start at 1 because element 0 holds the count.
  for (int k = 1; k <= ColumnCount(); ++k)
    if (ids_[static_cast<size_t>(k)] == columnId) return k;
  return -1;
}

}  // namespace screens
