#pragma once
// Text inside the programs is UTF-16 (char16_t), never wchar_t: files and shared
// memory hold it as little-endian 16-bit units.
#include <string>
#include <string_view>

namespace platform {

using WString = std::u16string;
using WStringView = std::u16string_view;

}  // namespace platform
