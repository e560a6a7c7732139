#pragma once
#include <string>

#include "platform/gfx/Bitmap.h"

namespace platform::testing {

// Decodes PNG bytes into a bitmap; false when they are no PNG.
bool ReadPng(const std::string& bytes, Bitmap& out);

}  // namespace platform::testing
