#pragma once
// Picture files: JPEG in (backgrounds of the sign-in screen), PNG out
// (screenshots for tests and headless runs).
#include <string>

#include "platform/base/Strings.h"
#include "platform/gfx/Bitmap.h"

namespace platform {

// Loads a JPEG file (a program path; backslashes allowed) into `out`. A
// missing, broken or oversized file gives false with the reason and leaves
// `out` unchanged.
bool LoadJpeg(WStringView path, Bitmap& out, std::string* error = nullptr);
// The same from bytes in memory. A picture of more than `maxPixels` pixels is
// refused as too large before anything is decoded: decoding costs time and
// memory in proportion to the size the header claims, whatever the file's own
// size.
bool DecodeJpeg(std::string_view bytes, Bitmap& out, std::string* error = nullptr,
                long long maxPixels = kMaxBitmapPixels);

// Writes the bitmap as an 8-bit RGB PNG, replacing the file as a whole. A
// 0 x 0 bitmap cannot be written as PNG and gives false.
bool WritePng(WStringView path, const Bitmap& bitmap, std::string* error = nullptr);
bool EncodePng(const Bitmap& bitmap, std::string& out, std::string* error = nullptr);

}  // namespace platform
