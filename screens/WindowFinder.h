#pragma once
// The window finder that both programs carry: walks of the windows of this
// program, by which each program finds the other's main window and the quote
// client sets its list font on every control.
//
// Top-level windows are those of every program of the device session, as its
// window list reports them (class, title, most recently raised first); a
// window of another program has no object here, so its class and text come
// from that list. Call on a user-interface thread.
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

// The state of one search by class and title. `result` comes first: it
// receives the window found.
struct WindowSearch {
  platform::ui::WindowHandle result = 0;
  platform::WString pattern;  // class + "|" + title
  bool done = false;          // a window has matched; later ones are not tested
};

// The per-window test of a search (`search` is a WindowSearch): until a
// window has matched, compares the window's class name with the pattern's
// part before its first "|" and, only when equal, its text with the rest.
// Always true, so that a walk goes on to the end.
bool MatchWindowProc(platform::ui::WindowHandle window, void* search);

// The first window whose class name and text equal `className` and `title`
// exactly: among the top-level windows of the session in their enumeration
// order when `parent` is 0, else among the descendants of `parent` (a window
// of the calling thread). 0 when none matches.
platform::ui::WindowHandle FindWindowByClassTitle(platform::WStringView className, platform::WStringView title,
                                                  platform::ui::WindowHandle parent);

// A window's text, whole; empty for a window that does not exist.
platform::WString GetWindowTextString(platform::ui::WindowHandle window);
// A window's class name, at most 255 characters; empty when it does not exist.
platform::WString GetClassNameString(platform::ui::WindowHandle window);

}  // namespace screens
