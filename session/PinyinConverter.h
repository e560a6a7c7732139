#pragma once
// Pinyin initials of instrument names: one upper-case letter per Chinese
// character, so that 黄金 becomes HJ. Rests on the GB2312 level-1 characters
// (0xB0A1 to 0xD7F9) being ordered by their reading.
#include <string>
#include <string_view>

#include "platform/base/Strings.h"

namespace session {

class CPinyinConverter {
 public:
  virtual ~CPinyinConverter() = default;

  // Initials of a name: ASCII letters upper-cased, other ASCII kept, one
  // letter per GB2312 character, nothing for double-byte codes below the
  // first level-1 character.
  std::string GetInitials(platform::WStringView name) const;

  // The walk over the name's GBK bytes. A lone lead byte at the end is read
  // with a zero trail byte and ends the walk.
  static std::string InitialsOfGbk(std::string_view gbk);
};

}  // namespace session
