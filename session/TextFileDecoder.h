#pragma once
// Reads a whole text file into UTF-16 whatever its encoding: a byte-order
// mark, an encoding declared in the file (xml declaration or html meta), UTF-8
// by the first character or by a check of the bytes, else the device's ANSI
// code page. Also describes in one line what it did.
#include <string_view>

#include "platform/base/Strings.h"

namespace session {

struct TextFileFlags {
  bool read = false;
  bool utf8Bom = false;
  bool utf16Le = false;
  bool utf16Be = false;
};

// Code page of an encoding name: kCodePageUtf32 for names starting "UTF-32",
// the table's code page for a known name (compared in lower case), 0 (the
// ANSI code page) for an empty, unknown or overlong name.
inline constexpr unsigned kCodePageUtf32 = 12000;
unsigned EncodingCodePage(std::string_view name);

// Decodes a file image. The description ends with a blank.
void DecodeTextFile(std::string_view bytes, platform::WString& text, TextFileFlags& flags,
                    platform::WString& description);

// 1 when the file was opened and read (an empty one too), 0 otherwise with
// the system's message for the error as description.
int LoadTextFile(platform::WStringView path, platform::WString& text, TextFileFlags& flags,
                 platform::WString& description);

}  // namespace session
