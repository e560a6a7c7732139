#pragma once
// For a test program that replaces the global operator new and delete
// (ReplacedNew.cpp in its sources): every plain form goes through these two
// functions, which the program defines once. Allocate returns nullptr when
// out of memory.
#include <cstddef>

namespace testsupport {

void* Allocate(std::size_t n) noexcept;
void Free(void* p) noexcept;

}  // namespace testsupport
