#pragma once
// Hands one freed block straight back to the next allocation of its size on
// this thread, as the plain allocator often does and a sanitizer's
// quarantine never does: a test that needs a new object to lie where a
// freed one lay gets it in every build.
#include <cstddef>

namespace screenstest {

class FreedBlockReuse {
 public:
  // While this lives, `block` (of `size` bytes), once deleted, is kept and
  // given to the next allocation of `size` bytes.
  FreedBlockReuse(const void* block, std::size_t size);
  // Frees the block if no allocation took it.
  ~FreedBlockReuse();
  FreedBlockReuse(const FreedBlockReuse&) = delete;
  FreedBlockReuse& operator=(const FreedBlockReuse&) = delete;
};

}  // namespace screenstest
