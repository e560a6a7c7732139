#include "platform/ui/Input.h"

#include <vector>

#include "platform/ui/Popup.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TitleBand.h"
#include "platform/ui/Ui.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

namespace {

thread_local WindowHandle tCapture = 0;

// The window holding the stylus capture, when it is still alive.
Window* CaptureWindow() {
  Window* w = tCapture ? WindowRegistry::Instance().Find(tCapture) : nullptr;
  if (!w) tCapture = 0;
  return w;
}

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

// A live window of the calling thread (keys are handled on their window's
// thread) that shows on the screen: a hidden window takes no keys.
bool OwnWindow(WindowHandle h) {
  auto own = MessageQueue::CurrentIfAny();
  if (h == 0 || !own || WindowRegistry::Instance().QueueOf(h) != own) return false;
  const Window* w = WindowRegistry::Instance().Find(h);
  return w && w->IsShownOnScreen();
}

// Where a queued key message goes, chosen when it is taken from the queue.
enum class KeyGoesTo {
  Focus,     // the focused window, else the window in front
  Previous,  // where the message before it went: a key's character follows its key-down
  Front,     // the window in front (the OK key)
};

WindowHandle ChooseTarget(KeyGoesTo to, WindowHandle previous) {
  WindowHandle focus = GetFocus(), front = GetForegroundWindow();
  if (to == KeyGoesTo::Previous) return OwnWindow(previous) ? previous : 0;
  if (to == KeyGoesTo::Focus && OwnWindow(focus)) return focus;
  return OwnWindow(front) ? front : 0;
}

struct KeyMessage {
  std::uint32_t id;
  WParam wParam;
  KeyGoesTo to;
};

// Queues key messages whose window is chosen as each is taken from the
// queue, after everything queued before it (a tap that moves the focus, opens
// or closes a dialog) has been handled. False when no window takes them now.
bool QueueKeys(std::vector<KeyMessage> keys) {
  auto queue = MessageQueue::CurrentIfAny();
  if (!queue || ChooseTarget(keys.empty() ? KeyGoesTo::Focus : keys.front().to, 0) == 0) return false;
  if (keys.empty()) return true;
  return queue->PostInput([keys = std::move(keys), next = size_t{0}, last = WindowHandle{0}](Message& out) mutable {
    if (next == keys.size()) return false;
    const KeyMessage& k = keys[next++];
    last = ChooseTarget(k.to, last);
    out = Message{last, k.id, k.wParam, 0};
    return true;
  });
}

// A key's messages: the key-down, for Backspace, Enter, Tab and Escape its
// character (to the window the key-down went to), and the key-up when asked.
std::vector<KeyMessage> KeyMessages(unsigned key, bool down, bool up) {
  std::vector<KeyMessage> keys;
  if (down) {
    char16_t ch = 0;
    if (key == VK_BACK) ch = u'\b';
    if (key == VK_RETURN) ch = u'\r';
    if (key == VK_TAB) ch = u'\t';
    if (key == VK_ESCAPE) ch = 0x1B;
    keys.push_back({WM_KEYDOWN, key, KeyGoesTo::Focus});
    if (ch) keys.push_back({WM_CHAR, ch, KeyGoesTo::Previous});
  }
  if (up) keys.push_back({WM_KEYUP, key, KeyGoesTo::Focus});
  return keys;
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
  // The title band's "ok" acts as the device's OK key.
  if (Window* captured = CaptureWindow()) return PostStylus(captured, WM_LBUTTONUP, screen);
  if (TitleBandOkTarget() && TitleBandOkRect(GetSystemMetrics(SM_CXSCREEN)).Contains(screen)) return PressOkKey();
  return PostStylus(WindowAtScreen(screen), WM_LBUTTONUP, screen);
}

bool StylusMove(Point screen) {
  Window* captured = CaptureWindow();
  return PostStylus(captured ? captured : WindowAtScreen(screen), WM_MOUSEMOVE, screen);
}

void SetStylusCapture(WindowHandle window) {
  tCapture = window;
}

void ReleaseStylusCapture(WindowHandle window) {
  if (tCapture == window) tCapture = 0;
}

bool StylusDoubleTap(Point screen) {
  Window* target = WindowAtScreen(screen);
  if (DismissPopupFor(target)) return true;
  return PostStylus(target, WM_LBUTTONDBLCLK, screen) && PostStylus(target, WM_LBUTTONUP, screen);
}

bool TapScreen(Point screen) {
  // Both halves: the title band's "ok" takes only the lifting of the stylus.
  const bool down = StylusDown(screen);
  const bool up = StylusUp(screen);
  return down || up;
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
  return QueueKeys(KeyMessages(key, true, true));
}

bool QueueKeyDown(unsigned key) {
  return QueueKeys({{WM_KEYDOWN, key, KeyGoesTo::Focus}});
}

bool TypeText(const WString& text) {
  std::vector<KeyMessage> keys;
  keys.reserve(text.size());
  for (char16_t c : text) keys.push_back({WM_CHAR, c, KeyGoesTo::Focus});
  return QueueKeys(std::move(keys));
}

bool PressOkKey() {
  return QueueKeys({{WM_COMMAND, MakeWParam(IDOK, 0), KeyGoesTo::Front}});
}

bool KeyDown(unsigned key) {
  return KeyEvent(key, false);
}

bool KeyUp(unsigned key) {
  return KeyEvent(key, true);
}

bool DeliverKey(WindowHandle window, unsigned key, bool up) {
  return DeliverKey(WindowRegistry::Instance().QueueOf(window), key, up);
}

bool DeliverKey(const std::shared_ptr<MessageQueue>& queue, unsigned key, bool up) {
  // The focus belongs to the window's thread, so the target is chosen there.
  return queue && queue->PostTask([key, up] { QueueKeys(KeyMessages(key, !up, up)); });
}

}  // namespace platform::ui
