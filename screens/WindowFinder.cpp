#include "screens/WindowFinder.h"

#include <vector>

#include "platform/ui/Ui.h"
#include "platform/ui/Window.h"

namespace screens {

namespace {

using platform::ui::FromHandle;
using platform::ui::Window;
using platform::ui::WindowHandle;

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
    Walk(child, callback, data);
  }
}

}  // namespace

bool ForEachDescendant(WindowHandle parent, DescendantProc callback, void* data) {
  if (callback == nullptr) return false;
  Window* w = FromHandle(parent);
  if (w == nullptr || w->Children().empty()) return false;
  Walk(parent, callback, data);
  return true;
}

}  // namespace screens
