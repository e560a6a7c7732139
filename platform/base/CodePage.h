#pragma once
// Code-page conversion between byte strings and UTF-16.
//
// Decoding never fails and never reads past its input: a byte sequence that the
// code page does not define, or a double-byte lead with no trail byte, becomes
// U+003F ('?') for its first byte and decoding goes on with the next byte.
// UTF-8 is the exception: each byte of a malformed sequence becomes U+FFFD, as
// every UTF-8 reader does.
// Encoding replaces each character the code page cannot hold with the code
// page's default character '?'.
#include <string>
#include <string_view>

#include "platform/base/Strings.h"

namespace platform {

enum : unsigned {
  kCpAnsi = 0,  // the device's ANSI code page, which is kCpGbk
  kCpGbk = 936,
  kCp1252 = 1252,
  kCpAscii = 20127,
  kCpLatin1 = 28591,
  kCpUtf8 = 65001,
};

// The device's ANSI code page (936: a Chinese device).
unsigned AnsiCodePage();

bool IsCodePageSupported(unsigned codePage);

// Decodes `bytes` from `codePage` (kCpAnsi means AnsiCodePage()). An
// unsupported code page decodes as the ANSI code page.
WString MultiByteToWide(unsigned codePage, std::string_view bytes);

// Encodes `text` into `codePage`. Unpaired surrogates and unrepresentable
// characters become '?'.
std::string WideToMultiByte(unsigned codePage, WStringView text);

// Shorthands for the conversions every layer needs.
inline WString Utf8ToWide(std::string_view s) { return MultiByteToWide(kCpUtf8, s); }
inline std::string WideToUtf8(WStringView s) { return WideToMultiByte(kCpUtf8, s); }
inline WString GbkBytesToWide(std::string_view s) { return MultiByteToWide(kCpGbk, s); }
inline std::string WideToGbkBytes(WStringView s) { return WideToMultiByte(kCpGbk, s); }

}  // namespace platform
