#include "session/CodeTable.h"

#include <algorithm>
#include <map>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/DataFile.h"
#include "session/PinyinConverter.h"

namespace session {
namespace {

struct MarketLess {
  bool operator()(const CodeRecord& r, uint16_t m) const { return r.Market() < m; }
  bool operator()(uint16_t m, const CodeRecord& r) const { return m < r.Market(); }
};

constexpr size_t kMaxCodeCount = 0xFFFF;  // a market's count is a 16-bit field

}  // namespace

void CCodeTable::Load(platform::WStringView path) {
  path_ = platform::WString(path);
  markets_.clear();
  codes_.clear();
  EnsureFileExists(path);
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return;
  LoadFromBytes(bytes);
}

void CCodeTable::LoadFromBytes(std::string_view bytes) {
  markets_.clear();
  codes_.clear();
  if (bytes.size() <= kHeaderSize) return;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  stamp_ = platform::GetI32(p);
  size_t marketCount = platform::GetU16(p + 4);
  if (marketCount == 0) return;

  // What is read, and so what is allocated, is bounded by the bytes present:
  // a corrupt header cannot make the table grow beyond the file.
  size_t marketsPresent = std::min(marketCount, (bytes.size() - kHeaderSize) / MarketRecord::kSize);
  markets_.reserve(marketsPresent);
  size_t codeSum = 0;
  for (size_t i = 0; i < marketsPresent; ++i) {
    markets_.push_back(MarketRecord::FromBytes(p + kHeaderSize + MarketRecord::kSize * i));
    codeSum += markets_.back().CodeCount();
  }
  size_t codesOffset = kHeaderSize + MarketRecord::kSize * marketCount;
  size_t codesPresent = bytes.size() > codesOffset ? (bytes.size() - codesOffset) / CodeRecord::kSize : 0;
  size_t n = std::min(codeSum, codesPresent);
  codes_.reserve(n);
  for (size_t i = 0; i < n; ++i) codes_.push_back(CodeRecord::FromBytes(p + codesOffset + CodeRecord::kSize * i));
}

void CCodeTable::NormaliseMarkets() {
  std::map<uint16_t, size_t> perMarket;
  for (const auto& c : codes_) ++perMarket[c.Market()];
  for (const auto& entry : perMarket) {
    uint16_t market = entry.first;
    bool known =
        std::any_of(markets_.begin(), markets_.end(), [&](const MarketRecord& m) { return m.Market() == market; });
    if (!known) {
      MarketRecord m;
      m.SetMarket(market);
      markets_.push_back(m);
    }
  }
  std::stable_sort(markets_.begin(), markets_.end(),
                   [](const MarketRecord& a, const MarketRecord& b) { return a.Market() < b.Market(); });
  // The first record of a number counts the market's instruments; a repeated
  // record of the same number counts none, so the sum stays the records written.
  for (size_t i = 0; i < markets_.size(); ++i) {
    auto& m = markets_[i];
    bool first = i == 0 || markets_[i - 1].Market() != m.Market();
    auto it = perMarket.find(m.Market());
    size_t count = first && it != perMarket.end() ? std::min(it->second, kMaxCodeCount) : 0;
    m.SetCodeCount(static_cast<uint16_t>(count));
  }
}

std::string CCodeTable::ToBytes() {
  NormaliseMarkets();
  std::string out(kHeaderSize, '\0');
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  platform::PutI32(p, stamp_);
  platform::PutU16(p + 4, static_cast<uint16_t>(std::min<size_t>(markets_.size(), 0xFFFF)));
  for (size_t i = 0; i < markets_.size() && i < 0xFFFF; ++i)
    out.append(reinterpret_cast<const char*>(markets_[i].bytes.data()), MarketRecord::kSize);
  std::map<uint16_t, size_t> written;
  for (const auto& c : codes_) {
    if (++written[c.Market()] > kMaxCodeCount) continue;
    out.append(reinterpret_cast<const char*>(c.bytes.data()), CodeRecord::kSize);
  }
  return out;
}

bool CCodeTable::Save() {
  if (path_.empty()) return false;
  return platform::WriteFileAtomic(path_, ToBytes());
}

int CCodeTable::FindCode(uint16_t market, std::string_view quoteCode, CodeRecord& out) const {
  if (size_t zero = quoteCode.find('\0'); zero != std::string_view::npos) quoteCode = quoteCode.substr(0, zero);
  if (quoteCode.size() > CodeRecord::kMaxCodeLength) return 0;
  CodeRecord key;
  key.SetMarket(market);
  key.SetQuoteCode(quoteCode);
  auto it = std::lower_bound(codes_.begin(), codes_.end(), key, CodeRecordLess());
  if (it == codes_.end() || it->Market() != market || it->QuoteCode() != quoteCode) return 0;
  out = *it;
  return 1;
}

CCodeTable::ConstRange CCodeTable::GetMarketRange(uint16_t market) const {
  return std::equal_range(codes_.begin(), codes_.end(), market, MarketLess());
}

CCodeTable::Range CCodeTable::GetMarketRangeForEdit(uint16_t market) {
  return std::equal_range(codes_.begin(), codes_.end(), market, MarketLess());
}

platform::WString CCodeTable::GetMarketName(uint16_t market) const {
  auto it = std::lower_bound(markets_.begin(), markets_.end(), market,
                             [](const MarketRecord& m, uint16_t n) { return m.Market() < n; });
  // A market known only by its instruments has a record without a name.
  if (it == markets_.end() || it->Market() != market || it->Name().empty()) return u"未添加";
  return platform::MultiByteToWide(platform::kCpAnsi, it->Name());
}

void CCodeTable::SetMarketStamp(uint16_t market, int32_t stamp) {
  for (auto& m : markets_) {
    if (m.Market() == market) {
      m.SetStamp(stamp);
      return;
    }
  }
}

void CCodeTable::ReplaceMarketCodes(uint16_t market, const CodeRecord* first, const CodeRecord* last) {
  CodeList received(first, last);
  std::stable_sort(received.begin(), received.end(), CodeRecordLess());
  auto range = GetMarketRangeForEdit(market);
  codes_.erase(range.first, range.second);
  CodeList merged;
  merged.reserve(codes_.size() + received.size());
  // Among equal keys the records already held come first.
  std::merge(codes_.begin(), codes_.end(), received.begin(), received.end(), std::back_inserter(merged),
             CodeRecordLess());
  codes_.swap(merged);
  for (auto& m : markets_) {
    if (m.Market() == market) {
      auto now = GetMarketRange(market);
      m.SetCodeCount(static_cast<uint16_t>(std::min<size_t>(now.second - now.first, kMaxCodeCount)));
      break;
    }
  }
}

void CCodeTable::BuildInitialsIndex() {
  if (indexBuilt_) return;
  CPinyinConverter converter;
  initials_.clear();
  initialsEnd_.clear();
  initialsEnd_.reserve(codes_.size());
  for (const auto& c : codes_) {
    initials_ += converter.GetInitials(platform::MultiByteToWide(platform::kCpAnsi, c.Name()));
    initialsEnd_.push_back(static_cast<uint32_t>(initials_.size()));
    initials_.push_back('\0');
  }
  indexBuilt_ = true;
}

int CCodeTable::SearchByInitials(platform::WStringView text, std::vector<CodeRecord>& result) const {
  if (!indexBuilt_) return 0;
  const size_t n = std::min(initialsEnd_.size(), codes_.size());
  if (text.empty()) {
    result.insert(result.end(), codes_.begin(), codes_.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int>(result.size());
  }
  // Initials hold no zero and nothing beyond ASCII: such a text matches no
  // code (and a zero must not match across the entries' ends).
  std::string needle;
  needle.reserve(text.size());
  for (char16_t ch : text) {
    if (ch == 0 || ch >= 0x80) return static_cast<int>(result.size());
    needle.push_back(static_cast<char>(ch));
  }
  const std::string_view all(initials_.data(), n == 0 ? 0 : initialsEnd_[n - 1]);
  // Copying the codes found is most of the work in a large table, whose
  // records are not in the cache: they are copied in batches, each record
  // fetched a few copies ahead so that the loads overlap.
  constexpr size_t kBatch = 64, kAhead = 8;
  uint32_t batch[kBatch];
  size_t batched = 0;
  auto fetch = [&](size_t k) {
    const auto* record = codes_[batch[k]].bytes.data();
    __builtin_prefetch(record);
    __builtin_prefetch(record + CodeRecord::kSize - 1);
  };
  auto copyBatch = [&] {
    for (size_t k = 0; k < std::min(kAhead, batched); ++k) fetch(k);
    for (size_t k = 0; k < batched; ++k) {
      if (k + kAhead < batched) fetch(k + kAhead);
      result.push_back(codes_[batch[k]]);
    }
    batched = 0;
  };
  size_t i = 0;
  for (size_t at = all.find(needle); at != std::string_view::npos; at = all.find(needle, at)) {
    // The entry holding the hit: the first that ends after it. Hits come in
    // order, so the search gallops forward from the last one found.
    size_t step = 1, lo = i, hi = i;
    while (hi < n && initialsEnd_[hi] <= at) {
      lo = hi + 1;
      hi = std::min(n, hi + step);
      step *= 2;
    }
    i = static_cast<size_t>(std::upper_bound(initialsEnd_.begin() + static_cast<std::ptrdiff_t>(lo),
                                             initialsEnd_.begin() + static_cast<std::ptrdiff_t>(hi), at) -
                            initialsEnd_.begin());
    if (i >= n) break;
    batch[batched++] = static_cast<uint32_t>(i);
    if (batched == kBatch) copyBatch();
    at = initialsEnd_[i] + 1;  // one hit per code
    ++i;
  }
  copyBatch();
  return static_cast<int>(result.size());
}

}  // namespace session
