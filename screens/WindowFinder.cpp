/*
 * Walks windows and finds them by class and title. A window of this program is read through its
 * object, while a handle without one is looked up in the session's top-level list for its class
 * and text. FindWindowByClassTitle builds a "class|title" pattern in a WindowSearch and passes
 * each candidate to MatchWindowProc. The candidates are either the session's top-level windows or
 * a depth-first walk of a parent's descendants, and the first match is the one kept.
 */
#include "screens/WindowFinder.h"

#include <optional>
#include <vector>

#include "platform/ui/Ui.h"
#include "platform/ui/Window.h"

namespace screens {

namespace {

using platform::WString;
using platform::WStringView;
using platform::ui::FromHandle;
using platform::ui::Window;
using platform::ui::WindowHandle;

constexpr size_t kMaxClassName = 255;

// A window of another program: its entry in the session's window list.
std::optional<platform::ui::TopLevelInfo> SessionWindow(WindowHandle window) {
  // Each lookup enumerates the session's whole window list again, so one call costs a full pass
  // over that list.
  if (window == 0) return std::nullopt;
  for (auto& info : platform::ui::EnumTopLevelWindows())
    if (info.handle == window) return std::move(info);
  return std::nullopt;
}

std::vector<WindowHandle> ChildHandles(WindowHandle parent) {
  std::vector<WindowHandle> out;
  if (Window* w = FromHandle(parent))
    for (Window* c : w->Children()) out.push_back(c->Handle());
  return out;
}

// The children are taken by handle before any callback runs, and each is
// looked up again before its turn: a callback may create or destroy windows.
void Walk(WindowHandle parent, DescendantProc callback, void* data) {
  for (WindowHandle child : ChildHandles(parent)) {
    if (FromHandle(child) == nullptr) continue;
    callback(child, data);
    // Calling the callback before recursing visits a child before its own children. The recursion
    // is as deep as the window tree.
    Walk(child, callback, data);
  }
}

}  // namespace

bool ForEachDescendant(WindowHandle parent, DescendantProc callback, void* data) {
  if (callback == nullptr) return false;
  Window* w = FromHandle(parent);
  // An unknown handle and a childless parent give the same false result, and no callback runs for
  // either.
  if (w == nullptr || w->Children().empty()) return false;
  Walk(parent, callback, data);
  return true;
}

bool MatchWindowProc(WindowHandle window, void* data) {
  auto* search = static_cast<WindowSearch*>(data);
  if (search == nullptr || search->done) return true;
  // Only the first bar splits the pattern, so "Dialog|a|b" looks for the title "a|b". With no bar
  // at all, the title part is empty and only windows with empty text can match.
  const size_t bar = search->pattern.find(u'|');
  const WStringView pattern(search->pattern);
  const WStringView classPart = pattern.substr(0, bar);
  const WStringView titlePart = bar == WString::npos ? WStringView() : pattern.substr(bar + 1);
  // The class is compared first, so a window's text is fetched only when its class already equals
  // the class part.
  if (GetClassNameString(window) != classPart) return true;
  if (GetWindowTextString(window) != titlePart) return true;
  search->result = window;
  search->done = true;
  return true;
}

WindowHandle FindWindowByClassTitle(WStringView className, WStringView title, WindowHandle parent) {
  WindowSearch search;
  search.pattern = WString(className) + u"|" + WString(title);
  if (parent == 0) {
    for (const auto& info : platform::ui::EnumTopLevelWindows()) MatchWindowProc(info.handle, &search);
  } else {
    ForEachDescendant(parent, MatchWindowProc, &search);
  }
  const WindowHandle found = search.result;
  // The handle is read before the search is reset, so the reset does not change what is returned.
  search = WindowSearch{};
  return found;
}

WString GetWindowTextString(WindowHandle window) {
  if (const Window* w = FromHandle(window)) return w->Text();
  if (auto info = SessionWindow(window)) return info->title;
  return {};
}

WString GetClassNameString(WindowHandle window) {
  WString name;
  if (const Window* w = FromHandle(window)) {
    name = w->ClassName();
  } else if (auto info = SessionWindow(window)) {
    name = info->className;
  }
  // A longer class name is cut to its first 255 characters, so it can only match a class part of
  // that cut length.
  if (name.size() > kMaxClassName) name.resize(kMaxClassName);
  return name;
}

}  // namespace screens
