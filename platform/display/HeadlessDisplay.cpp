/*
 * Keeps the last presented frame in memory: Present copies it into last_, and Capture copies it
 * out, returning false until a non-empty frame has arrived.
 */
#include <algorithm>

#include "platform/display/Display.h"

namespace platform::display {

void CopyBitmap(const Bitmap& from, Bitmap& to) {
  to.Create(from.Width(), from.Height());
  if (from.IsEmpty()) return;
  // Casting to size_t before multiplying keeps Width times Height from overflowing int.
  std::copy(from.Pixels(), from.Pixels() + static_cast<size_t>(from.Width()) * from.Height(), to.Pixels());
}

void HeadlessDisplay::Present(const Bitmap& frame) {
  CopyBitmap(frame, last_);
}

bool HeadlessDisplay::Capture(Bitmap& out) {
  if (last_.IsEmpty()) return false;
  CopyBitmap(last_, out);
  return true;
}

}  // namespace platform::display
