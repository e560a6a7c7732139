#pragma once
// The helper library's calls that need no dialog: starting a program, the
// cellular line's information and a key press. The exported functions are
// thin wrappers around these.
#include <cstdint>

namespace pashlet {

// Starts `application` with `commandLine` (null: none) as its one argument.
// 0 for a null application or a program that cannot start.
int CallApp(const char16_t* application, const char16_t* commandLine);

// The line-information status; copies min(needed, size) bytes into `buffer`
// (nothing for a null buffer) only when the information holds a serial number.
int GetLineInfo(void* buffer, std::uint32_t size);

// Key-down of key & 0xFF, 100 ms, key-up, to the window in front of the
// device session; with no window in front nothing is sent, and the call still
// takes its 100 ms.
void SendKey(int key);

}  // namespace pashlet
