// Replaces the global operator new of the test program; kept in its own file
// so that no caller sees the replacement inline.
#include "tests/screens/main/FreedBlockReuse.h"

#include <cstdlib>
#include <new>

namespace {
thread_local const void* g_watched = nullptr;
thread_local std::size_t g_size = 0;
thread_local void* g_kept = nullptr;

void* Allocate(std::size_t n) noexcept {
  if (g_kept != nullptr && n == g_size) {
    void* p = g_kept;
    g_kept = nullptr;
    g_watched = nullptr;  // from now on an ordinary block
    return p;
  }
  return std::malloc(n ? n : 1);
}

void Free(void* p) noexcept {
  if (p != nullptr && p == g_watched && g_kept == nullptr) {
    g_kept = p;
    return;
  }
  std::free(p);
}
}  // namespace

// Every plain form is replaced, so that each allocation is freed by the
// matching function.
void* operator new(std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return Allocate(n);
}
void operator delete(void* p) noexcept {
  Free(p);
}
void operator delete[](void* p) noexcept {
  Free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Free(p);
}

namespace screenstest {

FreedBlockReuse::FreedBlockReuse(const void* block, std::size_t size) {
  g_watched = block;
  g_size = size;
  g_kept = nullptr;
}

FreedBlockReuse::~FreedBlockReuse() {
  std::free(g_kept);
  g_kept = nullptr;
  g_watched = nullptr;
  g_size = 0;
}

}  // namespace screenstest
