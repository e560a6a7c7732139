/*
 * Keeps up to 30 code records in file order, with a parallel array of integer keys. LoadCodeFile
 * and Assign both end in Reindex, so FindRow, which scans only the keys, stays in step with rows_.
 */
#include "screens/CInstrumentList.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/Bytes.h"
#include "platform/base/Files.h"
#include "session/CodeTable.h"

namespace screens {

namespace {

// Cuts at the first zero byte; when there is none, find returns npos and min keeps the whole view.
std::string_view UpToZero(const char* p, size_t size) {
  std::string_view v(p, size);
  return v.substr(0, std::min(v.find('\0'), v.size()));
}

}  // namespace

int CInstrumentList::LoadCodeFile(platform::WStringView path, const session::CCodeTable& codes) {
  rows_ = {};
  count_ = 0;
  platform::EnsureFileExists(path);
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return 0;
  // A trailing partial record is ignored: 25 bytes give 2 records.
  size_t n = std::min<size_t>(bytes.size() / kRecordSize, kMaxRows);
  for (size_t i = 0; i < n; ++i) {
    const char* p = bytes.data() + i * kRecordSize;
    auto market = static_cast<uint16_t>(platform::GetI16(p));
    session::CodeRecord found;
    // Unknown records leave no gap, so count_ can be below n.
    if (codes.FindCode(market, UpToZero(p + 2, 9), found)) rows_[static_cast<size_t>(count_++)] = found;
  }
  Reindex();
  return count_;
}

bool CInstrumentList::SaveCodeFile(platform::WStringView path) const {
  std::string bytes(static_cast<size_t>(count_) * kRecordSize, '\0');
  for (int i = 0; i < count_; ++i) {
    char* p = bytes.data() + static_cast<size_t>(i) * kRecordSize;
    const session::CodeRecord& r = rows_[static_cast<size_t>(i)];
    platform::PutU16(p, r.Market());
    std::memcpy(p + 2, r.bytes.data() + session::CodeRecord::kQuoteCodeOffset, session::CodeRecord::kCodeSize);
  }
  // Through a temporary file and a rename: a crash while saving keeps the
  // old list instead of an empty or half-written one.
  return platform::WriteFileAtomic(path, bytes);
}

CInstrumentList::Key CInstrumentList::KeyOf(uint16_t market, std::string_view code) {
  Key k;
  // 0x10000 lies outside the 16-bit range of any market passed in.
  k.market = code.size() <= session::CodeRecord::kMaxCodeLength ? market : 0x10000u;  // 0x10000: no market
  std::memcpy(&k.code, code.data(), std::min(code.size(), sizeof k.code));
  return k;
}

// Only the first count_ keys are ever read.
void CInstrumentList::Reindex() {
  for (int i = 0; i < count_; ++i) {
    const session::CodeRecord& r = rows_[static_cast<size_t>(i)];
    keys_[static_cast<size_t>(i)] = KeyOf(r.Market(), r.QuoteCode());
  }
}

int CInstrumentList::FindRow(uint16_t market, std::string_view quoteCode) const {
  // The query is cut to 8 bytes, then at its first zero, so zero padding in the pushed field still
  // matches.
  const Key key = KeyOf(market, UpToZero(quoteCode.data(), std::min<size_t>(quoteCode.size(), 8)));
  for (int i = 0; i < count_; ++i)
    if (keys_[static_cast<size_t>(i)] == key) return i;
  return -1;
}

void CInstrumentList::Assign(const session::CodeRecord* rows, int count) {
  rows_ = {};
  // A negative count gives no rows; rows must hold at least count_ records.
  count_ = std::clamp(count, 0, kMaxRows);
  for (int i = 0; i < count_; ++i) rows_[static_cast<size_t>(i)] = rows[i];
  Reindex();
}

}  // namespace screens
