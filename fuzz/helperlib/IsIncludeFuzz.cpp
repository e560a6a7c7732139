// Arbitrary UTF-16 text and pattern for IsInclude: the first byte splits the
// input, the rest are 16-bit units (a zero unit ends a string early, as it
// would for a caller). Checks the answer against the collected initials and
// that a prefix of a matching pattern matches too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "helperlib/PinyinInitials.h"
#include "platform/base/CodePage.h"

namespace {

std::u16string Units(const uint8_t* data, size_t size) {
  std::u16string out;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t split = 1 + (size - 1) * data[0] / 256;
  split += (split - 1) % 2;  // keep the text's units whole
  if (split > size) split = size;
  const std::u16string text = Units(data + 1, split - 1);
  const std::u16string pattern = Units(data + split, size - split);

  int result = pashlet::IsInclude(text.c_str(), pattern.c_str());
  const std::string initials = pashlet::CollectInitials(platform::WideToMultiByte(platform::kCpAnsi, text));
  if (initials.size() > pashlet::kMaxInitials) std::abort();
  bool prefix = pattern.size() <= initials.size();
  for (size_t i = 0; prefix && i < pattern.size(); ++i)
    prefix = pattern[i] == static_cast<unsigned char>(initials[i]);
  if (result != (prefix ? 1 : 0)) std::abort();
  if (result == 1 && !pattern.empty()) {
    const std::u16string shorter = pattern.substr(0, pattern.size() - 1);
    if (pashlet::IsInclude(text.c_str(), shorter.c_str()) != 1) std::abort();
  }
  if (pashlet::IsInclude(nullptr, pattern.c_str()) != 0 || pashlet::IsInclude(text.c_str(), nullptr) != 0) std::abort();
  return 0;
}
