#pragma once
// The instrument code table: every instrument of every market with the
// market records, kept in "CodeTableV2.dat", and the pinyin-initials index
// that the code search uses.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Strings.h"
#include "session/CodeRecord.h"

namespace session {

class CCodeTable {
 public:
  using CodeList = std::vector<CodeRecord>;
  using ConstRange = std::pair<CodeList::const_iterator, CodeList::const_iterator>;
  using Range = std::pair<CodeList::iterator, CodeList::iterator>;

  static constexpr size_t kHeaderSize = 6;

  // Reads the file into the table; a missing file is created empty. Records
  // the file does not hold whole are not made up, whatever its header says.
  void Load(platform::WStringView path);
  // Replaces the table's contents by a file image (Load without the file).
  void LoadFromBytes(std::string_view bytes);

  // Writes the table to the path of the last Load, atomically. Each market's
  // code count is set from the records written; a market that has records but
  // no market record gets one (number and count only). False when nothing
  // could be written.
  bool Save();
  // The file image that Save writes; brings the market records in line with
  // the instruments first, as Save does.
  std::string ToBytes();

  int FindCode(uint16_t market, std::string_view quoteCode, CodeRecord& out) const;
  ConstRange GetMarketRange(uint16_t market) const;
  Range GetMarketRangeForEdit(uint16_t market);
  platform::WString GetMarketName(uint16_t market) const;
  void SetMarketStamp(uint16_t market, int32_t stamp);
  void ReplaceMarketCodes(uint16_t market, const CodeRecord* first, const CodeRecord* last);

  void BuildInitialsIndex();
  int SearchByInitials(platform::WStringView text, std::vector<CodeRecord>& result) const;

  int32_t Stamp() const { return stamp_; }
  const platform::WString& Path() const { return path_; }
  const CodeList& Codes() const { return codes_; }
  const std::vector<MarketRecord>& Markets() const { return markets_; }
  bool IndexBuilt() const { return indexBuilt_; }

 private:
  void NormaliseMarkets();

  int32_t stamp_ = 0;
  platform::WString path_;
  CodeList codes_;
  std::vector<MarketRecord> markets_;
  // The initials of every code, one after another in one text, each entry
  // followed by a zero (entry i ends at initialsEnd_[i], where its zero
  // stands). Initials are ASCII, so a byte each: a search is one pass of a
  // substring search over this text, and a hit is mapped back to its code.
  std::string initials_;
  std::vector<uint32_t> initialsEnd_;
  bool indexBuilt_ = false;
};

}  // namespace session
