#pragma once
// The window finder that both programs carry: walks of the windows of this
// program, by which each program finds the other's main window and the quote
// client sets its list font on every control.
#include "platform/ui/UiTypes.h"

namespace screens {

// Called for each window of a walk; its result does not stop the walk.
using DescendantProc = bool (*)(platform::ui::WindowHandle window, void* data);

// Calls callback(window, data) for every descendant of `parent`, depth first:
// a child, then that child's descendants, then the child's next sibling.
// True when `parent` has at least one child. Without a callback nothing is
// visited and the result is false (the platform keeps no per-thread error
// code to report it by). `parent` must be a window of the calling thread.
// Windows that the callback destroys are not visited afterwards.
bool ForEachDescendant(platform::ui::WindowHandle parent, DescendantProc callback, void* data);

}  // namespace screens
