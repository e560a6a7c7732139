// Replaces the global operator new of the test program; kept in its own file
// so that no caller sees the replacement inline.
#include "tests/common/ReplacedNew.h"

#include <new>

// Every plain form is replaced, so that each allocation is freed by the
// matching function.
void* operator new(std::size_t n) {
  if (void* p = testsupport::Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = testsupport::Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return testsupport::Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return testsupport::Allocate(n);
}
void operator delete(void* p) noexcept {
  testsupport::Free(p);
}
void operator delete[](void* p) noexcept {
  testsupport::Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  testsupport::Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  testsupport::Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  testsupport::Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  testsupport::Free(p);
}
