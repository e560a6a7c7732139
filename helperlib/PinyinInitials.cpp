/*
 * Turns a text's ANSI bytes into at most ten initials and tests a pattern as their prefix: a pair
 * of bytes both at or above 0xA0 is looked up in the range table, and any other byte counts on its
 * own.
 */
#include "helperlib/PinyinInitials.h"

#include "platform/base/CodePage.h"

namespace pashlet {

namespace {

// Inclusive area-position ranges (area x 100 + position) of the letters A to
// Z; I, U and V start no reading and hold the empty range.
struct Range {
  int first;
  int last;
};
// An empty range {9999, 0} matches no code, since no code is both at least 9999 and at most 0.
constexpr Range kFirstLetters[26] = {
    {1601, 1636}, {1637, 1832}, {1833, 2077}, {2078, 2273}, {2274, 2301}, {2302, 2432}, {2433, 2593},
    {2594, 2786}, {9999, 0},    {2787, 3105}, {3106, 3211}, {3212, 3471}, {3472, 3634}, {3635, 3722},
    {3723, 3729}, {3730, 3857}, {3858, 4026}, {4027, 4085}, {4086, 4389}, {4390, 4557}, {9999, 0},
    {9999, 0},    {4558, 4683}, {4684, 4924}, {4925, 5248}, {5249, 5589},
};

}  // namespace

std::string CollectInitials(std::string_view bytes) {
  std::string initials;
  size_t i = 0;
  while (i < bytes.size() && initials.size() < kMaxInitials) {
    auto b1 = static_cast<unsigned char>(bytes[i]);
    if (i + 1 < bytes.size() && b1 >= 0xA0 && static_cast<unsigned char>(bytes[i + 1]) >= 0xA0) {
      // Bytes 0xB0 0xA1 give 16*100 + 1 = 1601, which lies inside A's range.
      int code = (b1 - 0xA0) * 100 + (static_cast<unsigned char>(bytes[i + 1]) - 0xA0);
      for (int letter = 0; letter < 26; ++letter) {
        if (code >= kFirstLetters[letter].first && code <= kFirstLetters[letter].last) {
          initials += static_cast<char>('A' + letter);
          break;
        }
      }
      // A pair that matches no range still uses both bytes but adds no initial.
      i += 2;
      continue;
    }
    // Subtracting 32 makes 'a' (0x61) into 'A' (0x41); spaces add nothing.
    if (b1 > 'Z') {
      initials += static_cast<char>(b1 - 32);
    } else if (b1 != ' ') {
      initials += static_cast<char>(b1);
    }
    ++i;
  }
  return initials;
}

int IsInclude(const char16_t* text, const char16_t* pattern) {
  if (!text || !pattern) return 0;
  std::string initials = CollectInitials(platform::WideToMultiByte(platform::kCpAnsi, text));
  size_t k = 0;
  for (; pattern[k] != 0; ++k) {
    // A pattern longer than the initials gives 0.
    if (k >= initials.size()) return 0;
    // Each unit is compared with the initial's byte value, so case counts.
    if (pattern[k] != static_cast<unsigned char>(initials[k])) return 0;
  }
  return 1;
}

}  // namespace pashlet
