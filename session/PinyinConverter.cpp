#include "session/PinyinConverter.h"

#include <cstdint>

#include "platform/base/CodePage.h"

namespace session {
namespace {

// Only the first letter of a syllable reaches the result, so the first code
// of each initial letter decides it (no syllable begins with I, U or V). The
// codes are the GB2312 codes written as signed 16-bit numbers.
struct LetterBoundary {
  int code;
  char letter;
};
constexpr LetterBoundary kBoundaries[] = {
    {-20319, 'A'}, {-20283, 'B'}, {-19775, 'C'}, {-19218, 'D'}, {-18710, 'E'}, {-18526, 'F'},
    {-18239, 'G'}, {-17922, 'H'}, {-17417, 'J'}, {-16474, 'K'}, {-16212, 'L'}, {-15640, 'M'},
    {-15165, 'N'}, {-14922, 'O'}, {-14914, 'P'}, {-14630, 'Q'}, {-14149, 'R'}, {-14090, 'S'},
    {-13318, 'T'}, {-12838, 'W'}, {-12556, 'X'}, {-11847, 'Y'}, {-11055, 'Z'},
};

// Characters whose common reading in instrument names differs from the one
// their code position gives (银行 would read YX, 重庆 ZQ, 西藏 XC).
struct Replacement {
  std::u16string_view from, to;
};
constexpr Replacement kReplacements[] = {{u"银行", u"YH"}, {u"重庆", u"CQ"}, {u"西藏", u"XZ"}};

void ReplaceAll(platform::WString& s, std::u16string_view from, std::u16string_view to) {
  for (size_t pos = s.find(from); pos != platform::WString::npos; pos = s.find(from, pos + to.size()))
    s.replace(pos, from.size(), to);
}

}  // namespace

std::string CPinyinConverter::GetInitials(platform::WStringView name) const {
  platform::WString copy(name);
  for (const auto& r : kReplacements) ReplaceAll(copy, r.from, r.to);
  return InitialsOfGbk(platform::WideToMultiByte(platform::kCpAnsi, copy));
}

std::string CPinyinConverter::InitialsOfGbk(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size());
  for (size_t i = 0; i < gbk.size();) {
    auto b = static_cast<uint8_t>(gbk[i]);
    if (b == 0) break;
    if (b < 0x80) {
      out.push_back(b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : static_cast<char>(b));
      ++i;
      continue;
    }
    // A last lead byte is read with the terminating zero as its trail byte.
    uint8_t trail = i + 1 < gbk.size() ? static_cast<uint8_t>(gbk[i + 1]) : 0;
    int c = (b - 256) * 256 + trail;
    for (size_t k = std::size(kBoundaries); k-- > 0;) {
      if (kBoundaries[k].code <= c) {
        out.push_back(kBoundaries[k].letter);
        break;
      }
    }
    if (trail == 0) break;  // the zero ends the text
    i += 2;
  }
  return out;
}

}  // namespace session
