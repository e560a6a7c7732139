#pragma once
// Display back-ends behind one interface. The user-interface thread composes
// the screen picture and hands it over; a back-end shows it (or keeps it) and
// turns its own input into stylus, key and text events for that thread.
#include <memory>
#include <string>

#include "platform/gfx/Bitmap.h"

namespace platform::display {

class Display {
 public:
  virtual ~Display() = default;
  virtual const char* Name() const = 0;
  // Shows a new frame (a copy is taken). Called on the user-interface thread.
  virtual void Present(const Bitmap& frame) = 0;
  // The picture the back-end shows now, at screen size; false when none yet.
  virtual bool Capture(Bitmap& out) = 0;
  // Whether the program is in front of the device session: a desktop window
  // comes forward, or leaves the front of the desktop. Any thread.
  virtual void SetFront(bool /*front*/) {}
};

// Keeps frames in memory; the default without a desktop and in tests.
class HeadlessDisplay : public Display {
 public:
  const char* Name() const override { return "headless"; }
  void Present(const Bitmap& frame) override;
  bool Capture(Bitmap& out) override;

 private:
  Bitmap last_;
};

// Copies a bitmap (bitmaps move, they do not copy).
void CopyBitmap(const Bitmap& from, Bitmap& to);

}  // namespace platform::display
