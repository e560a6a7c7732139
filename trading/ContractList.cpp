/*
 * Holds the contract list as wide lines and answers the order screen's questions from them.
 * WriteFromReply stores a server reply as the file, Load or Parse reads it back into lines, and
 * ContractsOfProduct and GetContractLimits search those lines by substring and by field position.
 */
#include "trading/ContractList.h"

#include <algorithm>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"

namespace trading {

namespace {
bool IsAsciiLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
}  // namespace

bool CContractList::Load(WStringView path) {
  lines.clear();
  std::string bytes;
  if (!platform::ReadWholeFile(path, bytes)) return false;
  Parse(bytes);
  return true;
}

void CContractList::Parse(std::string_view bytes) {
  lines.clear();
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // A final line without a line feed is still kept. A trailing line feed adds no empty line, but
    // blank lines in the middle stay as empty entries.
    size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    std::string_view line = bytes.substr(start, (end == std::string_view::npos ? bytes.size() : end) - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(platform::MultiByteToWide(platform::kCpAnsi, line));
    start = next;
  }
}

bool CContractList::WriteFromReply(WStringView path, WStringView reply) {
  WString text(reply);
  std::replace(text.begin(), text.end(), u'|', u'\n');
  return platform::WriteFileAtomic(path, platform::WideToMultiByte(platform::kCpAnsi, text));
}

WString CContractList::CompleteLines(WStringView reply) {
  const size_t bar = reply.rfind(u'|');
  // Example: "a;1|b;2|c;" keeps "a;1|b;2|".
  return bar == WStringView::npos ? WString() : WString(reply.substr(0, bar + 1));
}

CContractList::ProductContracts CContractList::ContractsOfProduct(WStringView productText) const {
  ProductContracts result;
  result.letters = WString(productText.substr(0, productText.find(u' ')));
  const WString key = result.letters.substr(0, 3);
  for (const auto& line : lines) {
    size_t semi = line.find(u';');
    // The letters may appear anywhere in the line; the test on the code below is the strict one.
    if (semi == WString::npos || line.find(result.letters) == WString::npos) continue;
    WStringView code = WStringView(line).substr(0, semi);
    WString letters;
    // Every ASCII letter among the first 11 characters counts, not only the leading ones. For
    // product "a", line "ta0805" gives "ta" and is dropped.
    for (char16_t c : code.substr(0, 11))
      if (IsAsciiLetter(c)) letters += c;
    if (letters == key) result.contracts.emplace_back(code);
  }
  return result;
}

void CContractList::GetContractLimits(WStringView contract, WString& limitUp, WString& limitDown) const {
  // The line of the contract itself, when there is one: a line that merely
  // contains the text (a0805 inside ta0805) names another contract. A typed
  // prefix (cu08) has no line of its own and takes the first that contains it.
  const WString* found = nullptr;
  size_t at = 0;
  for (const auto& line : lines) {
    if (!contract.empty() && WStringView(line).substr(0, line.find(u';')) == contract) {
      found = &line;
      at = 0;
      break;
    }
  }
  if (!found) {
    for (const auto& line : lines) {
      // An empty contract is found at position 0 of the first line.
      at = line.find(contract);
      if (at != WString::npos) {
        found = &line;
        break;
      }
    }
  }
  if (!found) return;
  // Starts at the match, so any fields before it in the line are not counted.
  WStringView rest = WStringView(*found).substr(at);
  // Skip the code and the unused field.
  for (int skip = 0; skip < 2; ++skip) {
    size_t semi = rest.find(u';');
    if (semi == WStringView::npos) return;
    rest.remove_prefix(semi + 1);
  }
  size_t semi = rest.find(u';');
  // When the third field has no ";" after it, neither output changes. "cu0805;x;62000;58000" gives
  // limitUp "62000" and limitDown "58000".
  if (semi == WStringView::npos) return;
  limitUp = WString(rest.substr(0, semi));
  rest.remove_prefix(semi + 1);
  limitDown = WString(rest.substr(0, rest.find(u';')));
}

}  // namespace trading
