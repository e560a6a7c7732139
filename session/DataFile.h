#pragma once
#include "platform/base/Strings.h"

namespace session {

// The binary data files of the program folder are created empty when they
// are missing and then read. Leaves an existing file untouched.
bool EnsureFileExists(platform::WStringView path);

}  // namespace session
