// Hands a freed block back through the test program's replaced operator new.
#include "tests/screens/main/FreedBlockReuse.h"

#include <cstdlib>

#include "tests/common/ReplacedNew.h"

namespace {
thread_local const void* g_watched = nullptr;
thread_local std::size_t g_size = 0;
thread_local void* g_kept = nullptr;
}  // namespace

void* testsupport::Allocate(std::size_t n) noexcept {
  if (g_kept != nullptr && n == g_size) {
    void* p = g_kept;
    g_kept = nullptr;
    g_watched = nullptr;  // from now on an ordinary block
    return p;
  }
  return std::malloc(n ? n : 1);
}

void testsupport::Free(void* p) noexcept {
  if (p != nullptr && p == g_watched && g_kept == nullptr) {
    g_kept = p;
    return;
  }
  std::free(p);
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
