#pragma once
// Painting windows: every top-level window has a picture of its own (its
// surface); a window paints into its part of that picture through a device
// context whose origin is the window's client corner and whose visible region
// leaves out its visible children and the siblings above it. The screen is
// composed from the surfaces of the visible top-level windows.
#include <cstdint>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DeviceContext.h"
#include "platform/ui/Window.h"

namespace platform::ui {

constexpr COLORREF kFaceColor = Rgb(212, 208, 200);
constexpr COLORREF kShadowColor = Rgb(128, 128, 128);
constexpr COLORREF kHighlightColor = Rgb(0, 0, 128);
constexpr COLORREF kHighlightTextColor = Rgb(255, 255, 255);
constexpr COLORREF kWindowColor = Rgb(255, 255, 255);
constexpr COLORREF kDisabledTextColor = Rgb(128, 128, 128);
constexpr COLORREF kDesktopColor = Rgb(0, 0, 0);
constexpr COLORREF kTitleBandColor = Rgb(0, 32, 96);

// The font for a window's font request (the default font for height 0).
Font RealizeFont(const FontSpec& spec);

// A context on the window's part of its top-level surface, clipped to what
// of the window is visible; the font is the window's.
class ClientDC : public DeviceContext {
 public:
  explicit ClientDC(Window& window);
  bool IsValid() const { return valid_; }
  // True when an ancestor's edge or a sibling above hides part of the
  // window's client area (its own children do not count).
  bool Obscured() const { return obscured_; }

 protected:
  bool valid_ = false;
  bool obscured_ = false;
};

// BeginPaint / EndPaint: clipped further to the update area, which is erased
// with the window's EraseColor and then validated.
class PaintDC : public ClientDC {
 public:
  explicit PaintDC(Window& window);
  // The update area in client coordinates.
  Rect PaintRect() const { return paint_; }

 private:
  Rect paint_;
};

// The button with a down arrow at the right end of a control (combo boxes,
// date pickers); returns its rectangle.
Rect DrawDropButton(DeviceContext& dc, const Rect& client);
constexpr int kDropButtonWidth = 16;

// The surface of a top-level window (created or resized on demand).
Bitmap* SurfaceOf(Window& topLevel);
void DropSurface(WindowHandle topLevel);
// A surface gets a new stamp whenever it is created or resized and whenever
// a window opens a context on it; 0 when it has none. A window that keeps
// its own picture of what it put on the surface can tell from an unchanged
// stamp that nothing has drawn there since its last context.
std::uint64_t SurfaceStamp(WindowHandle topLevel);

// Paints what is pending on this thread, held paints included, and composes
// the screen picture: what a screenshot shows.
void ComposeScreen(Bitmap& screen);
// Composes the screen picture for a display that shows the screen as it
// changes, from what the windows have painted so far. It paints nothing: a
// window is painted when its message queue hands out its paint (a paced
// window at its pace), never because the screen is shown. False, with
// `screen` left as it is, when nothing that shows has changed since the call
// that last set `generation` (0 at first); it sets it.
bool ComposeScreenIfChanged(Bitmap& screen, std::uint64_t& generation);
// Tells ComposeScreenIfChanged that the screen changed other than by drawing
// on a surface (NotifyScreenChanged calls it).
void MarkScreenChanged();
// Screenshot of a window as it shows on the screen (its screen rectangle).
bool CaptureWindow(Window& window, Bitmap& out);

}  // namespace platform::ui
