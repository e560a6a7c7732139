/*
 * Implements the window tree. Create registers each window with the WindowRegistry and binds it to
 * the creating thread's MessageQueue, and that queue then holds its paint area and timers. Every
 * message goes HandleMessage, then WindowProc, then the first matching message-map handler, then
 * the virtual On* handlers, and finally DefaultProc. Visibility changes and moves invalidate whole
 * visible subtrees. Destroy tears down children first, then unregisters the window and, for a
 * top-level window, hands the foreground on.
 */
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/ui/MenuBar.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Ui.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

Window::Window() = default;

Window::~Window() {
  // Called from here, Destroy's virtual calls such as OnDestroy reach Window's own versions. A
  // derived class's OnDestroy runs only if Destroy is called before the destructor.
  Destroy();
}

bool Window::Create(const WString& className, const WString& text, std::uint32_t style, const Rect& rect,
                    Window* parent, int id, Window* owner) {
  // A non-zero handle means the window is already created; calling Create again fails until
  // Destroy has run.
  if (handle_) return false;
  queue_ = MessageQueue::Current();
  className_ = className;
  text_ = text;
  // style_ never keeps WS_VISIBLE; visibility lives only in visible_. The flag from the caller is
  // acted on by the Show at the end of Create.
  style_ = style & ~WS_VISIBLE;
  rect_ = rect;
  id_ = id;
  parent_ = parent;
  owner_ = owner;
  enabled_ = (style & WS_DISABLED) == 0;
  if (parent_) font_ = parent_->font_;
  // PlacementFor is virtual; called from Create rather than the constructor, it reaches the
  // derived override.
  rect_ = PlacementFor(rect);
  auto& reg = WindowRegistry::Instance();
  handle_ = reg.Add(this, queue_);
  if (parent_) {
    // Children stay in creation order. Later children lie on top for ChildFromPoint, and Destroy
    // removes them newest first.
    parent_->children_.push_back(this);
  } else {
    reg.AddTopLevel(handle_);
    reg.SetTopLevelInfo(handle_, className_, text_);
    if (reg.Hooks().topLevelCreated) reg.Hooks().topLevelCreated(handle_, className_, text_);
  }
  // OnCreate runs before Show, so the first WM_SHOWWINDOW and WM_SIZE reach a fully built window.
  OnCreate();
  if (style & WS_VISIBLE) Show(true);
  return true;
}

void Window::Destroy() {
  // destroying_ stops re-entry, for example a WM_CLOSE that arrives while a destroy is running.
  if (!handle_ || destroying_) return;
  destroying_ = true;
  // Children first, newest first, so each can still reach its parent.
  while (!children_.empty()) {
    Window* c = children_.back();
    c->Destroy();
    // A child's Destroy normally detaches it from this list. One that returns early, being already
    // destroyed or mid-destroy, leaves itself at the back, so it is popped here; otherwise the
    // loop would never end.
    if (!children_.empty() && children_.back() == c) children_.pop_back();
  }
  OnDestroy();
  if (GetFocus() == handle_) SetFocusWindow(0);
  auto& reg = WindowRegistry::Instance();
  // This is read before DetachFromParent clears parent_.
  const bool topLevel = parent_ == nullptr;
  if (topLevel && reg.Hooks().topLevelDestroyed) reg.Hooks().topLevelDestroyed(handle_);
  if (topLevel) {
    MenuBar::DestroyFor(handle_);
    DropSurface(handle_);
  }
  // The handle is kept because handle_ is cleared only at the end, after the registry entry has
  // gone.
  WindowHandle h = handle_;
  if (parent_ && visible_) parent_->Invalidate();
  DetachFromParent();
  reg.Remove(h);
  if (topLevel) {
    if (GetForegroundWindow() == h) {
      auto order = reg.TopLevelOrder();
      WindowHandle next = 0;
      // Walks the registry order from its end and stops at the first visible window that takes the
      // foreground. If none qualifies, next stays 0 and the foreground is cleared.
      for (auto it = order.rbegin(); it != order.rend(); ++it) {
        // A menu bar or an open list takes no keys: never the front.
        Window* w = reg.Find(*it);
        if (w && w->IsVisible() && w->TakesForeground()) {
          next = *it;
          break;
        }
      }
      SetForegroundWindow(next);
    }
    NotifyScreenChanged();
  }
  // After this reset the same object can be created again.
  handle_ = 0;
  visible_ = false;
  destroying_ = false;
}

void Window::DetachFromParent() {
  if (!parent_) return;
  auto& v = parent_->children_;
  // This also drops any duplicate entries of the window.
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
  parent_ = nullptr;
}

Window* Window::TopLevel() {
  Window* w = this;
  while (w->parent_) w = w->parent_;
  return w;
}

// Direct children are checked first, then each subtree depth-first. A direct child with id 5 wins
// over a grandchild with id 5, even one under an earlier child.
Window* Window::FindChild(int id) const {
  for (Window* c : children_) {
    if (c->id_ == id) return c;
  }
  for (Window* c : children_) {
    if (Window* d = c->FindChild(id)) return d;
  }
  return nullptr;
}

void Window::SetText(const WString& text) {
  if (text == text_) return;
  text_ = text;
  // A top-level window's title is also kept in the registry, which EnumTopLevelWindows lists.
  if (!parent_ && handle_) {
    auto& reg = WindowRegistry::Instance();
    reg.SetTopLevelInfo(handle_, className_, text_);
    if (reg.Hooks().topLevelRenamed) reg.Hooks().topLevelRenamed(handle_, text_);
    NotifyScreenChanged();
  }
  if (handle_) {
    // WM_SETTEXT carries no text; a handler reads Text(), which already holds the new value.
    HandleMessage(WM_SETTEXT, 0, 0);
    Invalidate();
  }
}

void Window::ModifyStyle(std::uint32_t remove, std::uint32_t add) {
  // remove is applied before add, so a bit that is in both ends up set.
  style_ = (style_ & ~remove) | add;
  Invalidate();
}

void Window::SetExStyle(std::uint32_t ex) {
  exStyle_ = ex;
  Invalidate();
}

Rect Window::ScreenRect() const {
  Rect r = rect_;
  // Adds each ancestor's origin. A child at (5,5) in a top-level window at (10,20) lands at
  // (15,25).
  for (Window* p = parent_; p; p = p->parent_) r = r.Offset(p->rect_.left, p->rect_.top);
  return r;
}

Point Window::ClientToScreen(Point p) const {
  Rect s = ScreenRect();
  return {p.x + s.left, p.y + s.top};
}

Point Window::ScreenToClient(Point p) const {
  Rect s = ScreenRect();
  return {p.x - s.left, p.y - s.top};
}

namespace {

// A window that comes on screen or moves needs all of itself painted, the
// windows inside it too: a paint while it or an ancestor was hidden drew
// nothing, yet took the update area away (a dialog's controls painted while
// the dialog was still being built), and a window moved or resized leaves
// the pictures of its children behind (a top-level window's surface is made
// anew at its new size).
void InvalidateWithVisibleChildren(Window& w) {
  w.Invalidate();
  for (Window* c : w.Children())
    if (c->IsVisible()) InvalidateWithVisibleChildren(*c);
}

}  // namespace

void Window::Move(const Rect& requested, bool repaint) {
  const Rect rect = PlacementFor(requested);
  const bool resized = rect.Width() != rect_.Width() || rect.Height() != rect_.Height();
  // Before Create the rectangle is only stored; afterwards an unchanged placement does nothing.
  if (rect == rect_ && handle_) return;
  if (parent_ && visible_) parent_->Invalidate(&rect_);
  rect_ = rect;
  if (!handle_) return;
  // WM_SIZE is also sent on the first move of a visible window that never had one, and packs width
  // and height into 16 bits each.
  if (resized || (!sized_ && visible_)) {
    sized_ = true;
    HandleMessage(WM_SIZE, SIZE_RESTORED, MakePointParam(rect.Width(), rect.Height()));
  }
  if (repaint) {
    InvalidateWithVisibleChildren(*this);
    // The parent repaints both the old area (above) and the new one.
    if (parent_ && visible_) parent_->Invalidate(&rect_);
  }
  if (!parent_) NotifyScreenChanged();
}

void Window::Show(bool show) {
  SetShown(show, false);
}

void Window::Minimize() {
  SetShown(false, true);
}

void Window::SetShown(bool show, bool minimise) {
  // Ignored before creation and when the state would not change.
  if (!handle_ || show == visible_) return;
  visible_ = show;
  HandleMessage(WM_SHOWWINDOW, show ? 1 : 0, 0);
  if (show && !sized_) {
    // Every window learns its size when it is first shown.
    sized_ = true;
    HandleMessage(WM_SIZE, SIZE_RESTORED, MakePointParam(rect_.Width(), rect_.Height()));
  }
  if (parent_) {
    parent_->Invalidate(&rect_);
  } else {
    auto& reg = WindowRegistry::Instance();
    if (reg.Hooks().topLevelShown) reg.Hooks().topLevelShown(handle_, show, minimise);
    if (show) {
      WindowRegistry::Instance().BringToTop(handle_);
      if (TakesForeground()) SetForegroundWindow(handle_);
    } else if (GetForegroundWindow() == handle_) {
      SetForegroundWindow(0);
    }
    NotifyScreenChanged();
  }
  // If an ancestor is still hidden, only this window is marked; its subtree is invalidated when
  // that ancestor is shown.
  if (show && IsShownOnScreen()) {
    InvalidateWithVisibleChildren(*this);
  } else if (show) {
    Invalidate();
  }
}

bool Window::IsShownOnScreen() const {
  for (const Window* w = this; w; w = w->parent_) {
    if (!w->visible_) return false;
  }
  return handle_ != 0;
}

void Window::Enable(bool enable) {
  if (enable == enabled_) return;
  enabled_ = enable;
  if (enable) {
    // WS_DISABLED in style_ is kept in step with enabled_.
    style_ &= ~WS_DISABLED;
  } else {
    style_ |= WS_DISABLED;
  }
  HandleMessage(WM_ENABLE, enable ? 1 : 0, 0);
  Invalidate();
}

void Window::SetFont(const FontSpec& font, bool redraw) {
  font_ = font;
  if (handle_) HandleMessage(WM_SETFONT, 0, 0);
  if (redraw) Invalidate();
}

void Window::Invalidate(const Rect* rect) {
  if (!handle_) return;
  // Only what lies inside the window needs painting: a change outside it
  // (a list row scrolled out of view) asks for nothing.
  const Rect r = rect ? rect->Intersect(ClientRect()) : ClientRect();
  if (r.IsEmpty()) return;
  queue_->Invalidate(handle_, r);
}

void Window::Update() {
  if (!handle_) return;
  // Paints synchronously, and only when the queue holds a pending area.
  if (!queue_->UpdateRect(handle_).IsEmpty()) HandleMessage(WM_PAINT, 0, 0);
}

void Window::SetPaintInterval(unsigned ms) {
  if (handle_) queue_->SetPaintInterval(handle_, ms);
}

Rect Window::UpdateRect() const {
  return handle_ ? queue_->UpdateRect(handle_) : Rect{};
}

void Window::Validate() {
  if (handle_) queue_->Validate(handle_);
}

void Window::SetTimer(std::uintptr_t id, unsigned ms) {
  if (handle_) queue_->SetTimer(handle_, id, ms);
}

bool Window::KillTimer(std::uintptr_t id) {
  return handle_ && queue_->KillTimer(handle_, id);
}

Window* Window::ChildFromPoint(Point client) {
  // Later children lie above earlier ones.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    Window* c = *it;
    if (!c->visible_ || !c->rect_.Contains(client)) continue;
    // A disabled child takes the point for this window; nothing below it is searched.
    if (!c->enabled_) return this;
    // The point is converted into the child's client coordinates before recursing.
    return c->ChildFromPoint({client.x - c->rect_.left, client.y - c->rect_.top});
  }
  return this;
}

LResult Window::SendMessage(std::uint32_t msg, WParam w, LParam l) {
  return ::platform::ui::SendMessage(handle_, msg, w, l);
}

bool Window::PostMessage(std::uint32_t msg, WParam w, LParam l) {
  return ::platform::ui::PostMessage(handle_, msg, w, l);
}

LResult Window::HandleMessage(std::uint32_t msg, WParam w, LParam l) {
  return WindowProc(msg, w, l);
}

bool Window::PreTranslateMessage(Message&) {
  return false;
}

void Window::GetControlState(ControlState&) const {}

const Window::Handler* Window::FindHandler(std::uint32_t msg, WParam w, LParam l) const {
  for (const auto& h : handlers_) {
    if (h.msg != msg) continue;
    // A handler without matchId takes every message with that id, whatever its parameters.
    if (!h.matchId) return &h;
    if (msg == WM_COMMAND) {
      int id = static_cast<int>(LowWord(w));
      int code = static_cast<int>(HighWord(w));
      // Example: w = MakeWParam(5, BN_CLICKED) has id 5 and code 0, so it matches OnCommand(5),
      // which registers code 0.
      if (id >= h.idFirst && id <= h.idLast && code == h.code) return &h;
    } else if (msg == WM_NOTIFY) {
      // lParam is read as a NotifyHeader pointer, so this only works within one process.
      const auto* n = reinterpret_cast<const NotifyHeader*>(l);
      if (n && n->id >= h.idFirst && n->id <= h.idLast && n->code == h.code) return &h;
    }
  }
  return nullptr;
}

LResult Window::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  if (const Handler* h = FindHandler(msg, w, l)) {
    // The function is copied before the call, because a handler that adds handlers can reallocate
    // handlers_ and leave h dangling.
    auto fn = h->fn;  // the handler may change the map
    return fn(w, l);
  }
  switch (msg) {
    case WM_SIZE:
      OnSize(w, static_cast<int>(LowWord(static_cast<std::uintptr_t>(l))),
             static_cast<int>(HighWord(static_cast<std::uintptr_t>(l))));
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_TIMER:
      OnTimer(w);
      return 0;
    case WM_KEYDOWN:
      return OnKeyDown(static_cast<unsigned>(w)) ? 0 : DefaultProc(msg, w, l);
    case WM_CHAR:
    case WM_IME_CHAR:
      OnChar(static_cast<char16_t>(w));
      return 0;
    case WM_LBUTTONDOWN:
      OnLButtonDown(PointFromParam(l));
      return 0;
    case WM_LBUTTONUP:
      OnLButtonUp(PointFromParam(l));
      return 0;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(PointFromParam(l));
      return 0;
    case WM_SETFOCUS:
      if (WantsFocus()) Invalidate();  // controls show their focus
      OnSetFocus(static_cast<WindowHandle>(w));
      return 0;
    case WM_KILLFOCUS:
      if (WantsFocus()) Invalidate();
      OnKillFocus(static_cast<WindowHandle>(w));
      return 0;
    case WM_COMMAND:
      return HandleCommand(w, l) ? 0 : DefaultProc(msg, w, l);
    case WM_NOTIFY: {
      LResult r = 0;
      if (l && HandleNotify(*reinterpret_cast<const NotifyHeader*>(l), r)) return r;
      return DefaultProc(msg, w, l);
    }
    default:
      return DefaultProc(msg, w, l);
  }
}

LResult Window::DefaultProc(std::uint32_t msg, WParam w, LParam) {
  // Reached for WM_PAINT only when a derived WindowProc passes it on; validating here keeps the
  // area from staying pending.
  if (msg == WM_PAINT) Validate();
  // The msg != 0 test stops WM_NULL from matching when ActivationMessage() returns 0.
  if (msg != 0 && msg == ActivationMessage()) {
    Window* top = TopLevel();
    if (w == 1) {
      // A modal dialog or box, and the window it holds disabled, stay: hidden,
      // the question would still wait for its answer where nobody sees it.
      if (!top->IsModalBox() && top->IsEnabled()) top->Minimize();
    } else {
      // A window another program brings forward comes with the window that
      // owns it (a menu bar with its dialog, a box with the window it asks
      // over): shown again if it was minimised, its owned windows above it.
      while (top->Owner() != nullptr) top = top->Owner()->TopLevel();
      SetForegroundWindow(top->Handle());
    }
    return 0;
  }
  // With no handler, WM_CLOSE destroys the window.
  if (msg == WM_CLOSE) Destroy();
  return 0;
}

void Window::TakeFocus() {
  // Only a focusable, enabled window that is not focused already changes the focus.
  if (WantsFocus() && enabled_ && GetFocus() != handle_) SetFocusWindow(handle_);
}

void Window::NotifyParent(unsigned code) {
  if (!parent_) return;
  // Calls the parent's HandleMessage directly, on the calling thread: the id goes in the low word,
  // the code in the high word, and the handle in lParam.
  parent_->HandleMessage(WM_COMMAND, MakeWParam(static_cast<unsigned>(id_), code), static_cast<LParam>(handle_));
}

LResult Window::NotifyParent(NotifyHeader& header, int code) {
  if (!parent_) return 0;
  header.from = handle_;
  header.id = id_;
  header.code = code;
  // The header sits in the caller's record, so the pointer is valid only during this call. The
  // parent's result comes back; UpDown::Step treats non-zero as a veto.
  return parent_->HandleMessage(WM_NOTIFY, static_cast<WParam>(id_), reinterpret_cast<LParam>(&header));
}

}  // namespace platform::ui
