// Counts the test program's allocations through its replaced operator new.
#include "tests/platform/gfx/AllocationCounter.h"

#include <cstdlib>

#include "tests/common/ReplacedNew.h"

namespace {
// Thread-local, so each thread counts only its own allocations, and only while counting is
// switched on.
thread_local bool g_counting = false;
thread_local long g_allocations = 0;
}  // namespace

void* testsupport::Allocate(std::size_t n) noexcept {
  if (g_counting) ++g_allocations;
  // A zero-size request is turned into one byte, since malloc(0) may return null.
  return std::malloc(n ? n : 1);
}

void testsupport::Free(void* p) noexcept {
  std::free(p);
}

namespace platform::testing {

// Creating a counter resets this thread's total to zero.
AllocationCounter::AllocationCounter() {
  g_allocations = 0;
  g_counting = true;
}
AllocationCounter::~AllocationCounter() {
  g_counting = false;
}
long AllocationCounter::Count() const {
  return g_allocations;
}

}  // namespace platform::testing
