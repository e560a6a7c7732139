#pragma once
// Free functions of the user-interface layer: posting and sending messages,
// message loops, focus, the foreground window, registered messages and the
// list of top-level windows.
#include <chrono>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/ui/MessageQueue.h"
#include "platform/ui/UiTypes.h"

namespace platform::ui {

class Window;

// Posts to a window of any thread of this process, or of another program of
// the device session. False when the window does not exist (any more).
bool PostMessage(WindowHandle window, std::uint32_t msg, WParam w = 0, LParam l = 0);

// Sends to a window of this process and returns its result. From another
// thread it blocks until the window's thread has handled it (also inside that
// thread's modal loops); it fails, with result 0, when that thread shuts down
// or the window is destroyed first.
LResult SendMessage(WindowHandle window, std::uint32_t msg, WParam w = 0, LParam l = 0);
// The same with a status and an optional time-out (negative: none).
bool SendMessageChecked(WindowHandle window, std::uint32_t msg, WParam w, LParam l, LResult* result,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(-1));
// Runs fn on the thread that owns the queue and waits for it.
bool RunOnQueueThread(const std::shared_ptr<MessageQueue>& queue, std::function<LResult()> fn, LResult* result,
                      std::chrono::milliseconds timeout);

// Message loop pieces for the calling thread.
bool GetMessage(Message& m);
bool PeekMessage(Message& m);
// The pre-translate walk from the target window up its parents; true when consumed.
bool PreTranslate(Message& m);
// Pre-translates and dispatches one message.
void TranslateAndDispatch(Message& m);
// Runs until WM_QUIT; returns its code.
int RunMessageLoop();
// Runs a nested loop until done() holds after a message. False when WM_QUIT
// arrived (it is posted again for the outer loop).
bool RunModalLoop(const std::function<bool()>& done);
void PostQuitMessage(int code);

// Paints every pending window of the calling thread now.
void UpdateAllWindows();

bool IsWindow(WindowHandle window);
Window* FromHandle(WindowHandle window);  // same thread only
// Invalidates a window from any thread.
bool InvalidateWindow(WindowHandle window);

// Keyboard focus of the calling thread.
WindowHandle GetFocus();
void SetFocusWindow(WindowHandle window);

// The window in front; for another program's window the device session
// brings it forward. Visible windows owned by the raised one (its modal
// dialogs and boxes) stay above it, and the topmost of them takes the front.
WindowHandle GetForegroundWindow();
bool SetForegroundWindow(WindowHandle window);
bool MinimizeWindow(WindowHandle window);

// The message by which another program brings a window forward (wParam 0)
// or minimises it (wParam 1); every window answers it.
void SetActivationMessage(std::uint32_t id);
std::uint32_t ActivationMessage();

// The same id for the same name in every program of the device session.
std::uint32_t RegisterWindowMessage(const WString& name);

struct TopLevelInfo {
  WindowHandle handle;
  WString className;
  WString title;
};
// Top-level windows of all programs of the session, most recently raised
// first (this process's alone, top first, when there is no session).
std::vector<TopLevelInfo> EnumTopLevelWindows();

// Tells the display that the picture changed (windows shown, moved, hidden).
void NotifyScreenChanged();
void SetScreenChangedListener(std::function<void()> listener);

}  // namespace platform::ui
