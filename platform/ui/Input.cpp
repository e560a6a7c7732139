#include "platform/ui/Input.h"

#include "platform/ui/Popup.h"
#include "platform/ui/Ui.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

namespace {

// The window that takes input at a screen point: the topmost visible
// top-level window of this thread containing it, then its deepest child.
Window* WindowAtScreen(Point p) {
  auto& reg = WindowRegistry::Instance();
  auto own = MessageQueue::CurrentIfAny();
  auto order = reg.TopLevelOrder();
  WindowHandle fg = GetForegroundWindow();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    if (reg.QueueOf(*it) != own) continue;
    Window* w = reg.Find(*it);
    if (!w || !w->IsVisible() || !w->WindowRect().Contains(p)) continue;
    if (w->ClassName() == u"MenuBar" && (!w->Owner() || w->Owner()->Handle() != fg)) continue;
    if (!w->IsEnabled()) return nullptr;  // behind a modal dialog
    Rect r = w->WindowRect();
    return w->ChildFromPoint({p.x - r.left, p.y - r.top});
  }
  return nullptr;
}

// Pop-ups (menus and their submenus, combo lists) take their own taps.
bool InsidePopups(Window* target) {
  return target && dynamic_cast<Popup*>(target->TopLevel()) != nullptr;
}

// An open pop-up closes when the stylus lands elsewhere; that tap is used up.
bool DismissPopupFor(Window* target) {
  Popup* active = Popup::Active();
  if (!active || InsidePopups(target)) return false;
  active->Dismiss();
  return true;
}

bool PostStylus(Window* target, std::uint32_t msg, Point screen) {
  if (!target) return false;
  Point c = target->ScreenToClient(screen);
  return target->PostMessage(msg, 0, MakePointParam(c.x, c.y));
}

Window* KeyTarget() {
  if (Window* f = FromHandle(GetFocus())) return f;
  return FromHandle(GetForegroundWindow());
}

bool PostKeyDown(Window* t, unsigned key) {
  if (!t->PostMessage(WM_KEYDOWN, key, 0)) return false;
  char16_t ch = 0;
  if (key == VK_BACK) ch = u'\b';
  if (key == VK_RETURN) ch = u'\r';
  if (key == VK_TAB) ch = u'\t';
  if (key == VK_ESCAPE) ch = 0x1B;
  return !ch || t->PostMessage(WM_CHAR, ch, 0);
}

bool KeyEvent(unsigned key, bool up) {
  auto& reg = WindowRegistry::Instance();
  if (reg.Hooks().keyToFront) return reg.Hooks().keyToFront(key, up);
  WindowHandle fg = GetForegroundWindow();
  return fg && DeliverKey(fg, key, up);
}

}  // namespace

bool StylusDown(Point screen) {
  Window* target = WindowAtScreen(screen);
  if (DismissPopupFor(target)) return true;
  return PostStylus(target, WM_LBUTTONDOWN, screen);
}

bool StylusUp(Point screen) {
  return PostStylus(WindowAtScreen(screen), WM_LBUTTONUP, screen);
}

bool StylusDoubleTap(Point screen) {
  Window* target = WindowAtScreen(screen);
  if (DismissPopupFor(target)) return true;
  return PostStylus(target, WM_LBUTTONDBLCLK, screen) && PostStylus(target, WM_LBUTTONUP, screen);
}

bool TapScreen(Point screen) {
  return StylusDown(screen) && StylusUp(screen);
}

bool TapWindow(Window& window, Point client, bool doubleTap) {
  if (!window.IsCreated()) return false;
  Window* target = window.ChildFromPoint(client);
  if (DismissPopupFor(target)) return true;
  Point screen = window.ClientToScreen(client);
  if (doubleTap) {
    return PostStylus(target, WM_LBUTTONDOWN, screen) && PostStylus(target, WM_LBUTTONUP, screen) &&
           PostStylus(target, WM_LBUTTONDBLCLK, screen) && PostStylus(target, WM_LBUTTONUP, screen);
  }
  return PostStylus(target, WM_LBUTTONDOWN, screen) && PostStylus(target, WM_LBUTTONUP, screen);
}

bool PressKey(unsigned key) {
  Window* t = KeyTarget();
  if (!t) return false;
  PostKeyDown(t, key);
  return t->PostMessage(WM_KEYUP, key, 0);
}

bool TypeText(const WString& text) {
  Window* t = KeyTarget();
  if (!t) return false;
  for (char16_t c : text) t->PostMessage(WM_CHAR, c, 0);
  return true;
}

bool PressOkKey() {
  WindowHandle fg = GetForegroundWindow();
  return fg && PostMessage(fg, WM_COMMAND, MakeWParam(IDOK, 0), 0);
}

bool KeyDown(unsigned key) {
  return KeyEvent(key, false);
}

bool KeyUp(unsigned key) {
  return KeyEvent(key, true);
}

bool DeliverKey(WindowHandle window, unsigned key, bool up) {
  auto queue = WindowRegistry::Instance().QueueOf(window);
  // The focus belongs to the window's thread, so the target is chosen there.
  return queue && queue->PostTask([window, key, up] {
    Window* t = KeyTarget();
    if (!t) t = FromHandle(window);
    if (!t) return;
    if (up) {
      t->PostMessage(WM_KEYUP, key, 0);
    } else {
      PostKeyDown(t, key);
    }
  });
}

}  // namespace platform::ui
