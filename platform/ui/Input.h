#pragma once
// Input as the device delivers it: stylus taps on the screen (or on a window
// at client coordinates), hardware keys and typed text. Call on the
// user-interface thread; the events are posted, so they pass through the
// message loops and the pre-translate walk like real input.
#include "platform/ui/Window.h"

namespace platform::ui {

// Stylus on the screen: goes to the window under the point (the open pop-up
// first; a tap outside it only closes it). False when nothing takes it.
bool StylusDown(Point screen);
bool StylusUp(Point screen);
bool StylusDoubleTap(Point screen);
bool TapScreen(Point screen);  // down and up
// The stylus moving while down: WM_MOUSEMOVE to the window that holds the
// stylus capture, else to the window under the point.
bool StylusMove(Point screen);
// While a window of this thread holds the capture, the stylus's moves and its
// lifting go to it wherever they happen (a dragged scroll-bar thumb).
void SetStylusCapture(WindowHandle window);
void ReleaseStylusCapture(WindowHandle window);  // only when that window holds it

// A tap at client coordinates of a window (reaches the child under the point).
bool TapWindow(Window& window, Point client, bool doubleTap);

// A key press (down and up) to the focused window, or the window in front.
// Backspace, Enter, Tab and Escape also produce their WM_CHAR. Keys and text
// are queued like a keyboard's: each message goes to the window focused when
// it is taken from the queue, so a tap queued before them moves the focus
// first. False when no window takes keys now.
bool PressKey(unsigned key);
// A key-down alone (a printable key whose character arrives as text), queued
// like PressKey's for this thread's windows.
bool QueueKeyDown(unsigned key);
// Typed or input-method text to the focused window, one WM_CHAR per unit.
bool TypeText(const WString& text);
// The device's OK key: IDOK to the window in front when it is taken from the queue.
bool PressOkKey();

// A hardware key going down or up, from any thread: to the focused control of
// the window in front of the device session (another program's too), or of
// this process without a session. Key-down of Backspace, Enter, Tab and
// Escape also produces their WM_CHAR. False when no window is in front.
bool KeyDown(unsigned key);
bool KeyUp(unsigned key);
// Hands a key event for a top-level window of this process to that window's
// thread, which passes it to its focused window (the device session calls it
// when another program sends a key). False when the window is gone.
bool DeliverKey(WindowHandle window, unsigned key, bool up);
// The same for the user-interface thread of `queue`, whatever window of it
// takes keys when the key is handled (one closed as the program went on to
// its next window has none). False when the thread is gone.
bool DeliverKey(const std::shared_ptr<MessageQueue>& queue, unsigned key, bool up);

}  // namespace platform::ui
