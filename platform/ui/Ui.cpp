#include "platform/ui/Ui.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/ui/Painting.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

namespace {

thread_local WindowHandle tFocus = 0;
std::atomic<WindowHandle> gForeground{0};

std::mutex gListenerMutex;
std::function<void()> gScreenListener;

std::atomic<std::uint32_t> gActivationMessage{0};

std::mutex gRegisteredMutex;
std::map<WString, std::uint32_t> gRegistered;

// Whether `owner` owns `w`, directly or through owned windows in between.
// Owner pointers are followed only through windows of `live`: an owner that
// has been destroyed ends the chain.
bool IsOwnedBy(const Window* w, const Window* owner, const std::vector<const Window*>& live) {
  for (int depth = 0; w != nullptr && depth < 64; ++depth) {
    const Window* o = w->Owner();
    if (o == owner) return true;
    if (std::find(live.begin(), live.end(), o) == live.end()) return false;
    w = o;
  }
  return false;
}

// Raises the visible top-level windows that `owner` owns above it, keeping
// their order among themselves; returns the topmost of them that takes the
// foreground, or 0.
WindowHandle RaiseOwnedWindows(WindowRegistry& reg, const Window& owner) {
  auto queue = reg.QueueOf(owner.Handle());
  const std::vector<WindowHandle> order = reg.TopLevelOrder();  // bottom first
  std::vector<const Window*> live;
  for (WindowHandle h : order) {
    if (reg.QueueOf(h) != queue) continue;  // only windows of the owner's thread are looked at
    if (const Window* w = reg.Find(h)) live.push_back(w);
  }
  WindowHandle front = 0;
  for (WindowHandle h : order) {
    const Window* w = reg.QueueOf(h) == queue ? reg.Find(h) : nullptr;
    if (w == nullptr || w == &owner || !w->IsVisible() || !IsOwnedBy(w, &owner, live)) continue;
    reg.BringToTop(h);
    if (reg.Hooks().topLevelRaised) reg.Hooks().topLevelRaised(h);
    if (w->TakesForeground()) front = h;  // a menu bar rises with its owner but takes no keys
  }
  return front;
}

}  // namespace

bool PostMessage(WindowHandle window, std::uint32_t msg, WParam w, LParam l) {
  auto& reg = WindowRegistry::Instance();
  Message m{window, msg, w, l};
  if (auto q = reg.QueueOf(window)) return q->Post(m);
  if (window != 0 && reg.Hooks().postRemote) return reg.Hooks().postRemote(m);
  return false;
}

bool SendMessageChecked(WindowHandle window, std::uint32_t msg, WParam w, LParam l, LResult* result,
                        std::chrono::milliseconds timeout) {
  auto q = WindowRegistry::Instance().QueueOf(window);
  if (!q) {
    if (result) *result = 0;
    return false;
  }
  auto call = std::make_shared<SentCall>();
  call->message = Message{window, msg, w, l};
  bool ok = q->Send(call, timeout);
  if (result) *result = ok ? call->result : 0;
  return ok;
}

LResult SendMessage(WindowHandle window, std::uint32_t msg, WParam w, LParam l) {
  LResult r = 0;
  SendMessageChecked(window, msg, w, l, &r);
  return r;
}

bool RunOnQueueThread(const std::shared_ptr<MessageQueue>& queue, std::function<LResult()> fn, LResult* result,
                      std::chrono::milliseconds timeout) {
  if (!queue) return false;
  auto call = std::make_shared<SentCall>();
  call->task = std::move(fn);
  bool ok = queue->Send(call, timeout);
  if (result) *result = ok ? call->result : 0;
  return ok;
}

bool GetMessage(Message& m) {
  return MessageQueue::Current()->Get(m);
}

bool PeekMessage(Message& m) {
  return MessageQueue::Current()->Peek(m);
}

bool PreTranslate(Message& m) {
  auto& reg = WindowRegistry::Instance();
  for (Window* w = reg.Find(m.window); w; w = w->Parent()) {
    if (w->PreTranslateMessage(m)) return true;
  }
  return false;
}

void TranslateAndDispatch(Message& m) {
  if (m.id != WM_PAINT && m.id != WM_TIMER && PreTranslate(m)) return;
  DispatchMessage(m);
}

LResult DispatchMessage(const Message& m) {
  bool found = false;
  LResult r = WindowRegistry::Instance().CallLocal(m, found);
  if (!found && m.id == WM_PAINT) MessageQueue::Current()->Validate(m.window);
  return r;
}

int RunMessageLoop() {
  Message m;
  while (GetMessage(m)) TranslateAndDispatch(m);
  return static_cast<int>(m.wParam);
}

bool RunModalLoop(const std::function<bool()>& done) {
  Message m;
  while (!done()) {
    if (!GetMessage(m)) {
      if (!MessageQueue::Current()->IsClosed()) PostQuitMessage(static_cast<int>(m.wParam));
      return false;
    }
    TranslateAndDispatch(m);
  }
  return true;
}

void PostQuitMessage(int code) {
  MessageQueue::Current()->PostQuit(code);
}

void UpdateAllWindows() {
  auto q = MessageQueue::Current();
  // Bounded: a window that never validates must not spin here.
  Message m;
  for (int i = 0; i < 10000 && q->PeekPaint(m); ++i) DispatchMessage(m);
}

bool IsWindow(WindowHandle window) {
  return WindowRegistry::Instance().IsLocal(window);
}

Window* FromHandle(WindowHandle window) {
  return WindowRegistry::Instance().Find(window);
}

bool InvalidateWindow(WindowHandle window) {
  auto& reg = WindowRegistry::Instance();
  auto q = reg.QueueOf(window);
  if (!q) return false;
  // The size is read on the window's thread at paint time; an empty rectangle
  // here means "everything".
  q->Invalidate(window, Rect{0, 0, 1 << 15, 1 << 15});
  return true;
}

WindowHandle GetFocus() {
  return tFocus;
}

void SetFocusWindow(WindowHandle window) {
  if (window == tFocus) return;
  WindowHandle old = tFocus;
  tFocus = window;
  auto& reg = WindowRegistry::Instance();
  if (Window* o = reg.Find(old)) o->HandleMessage(WM_KILLFOCUS, window, 0);
  if (tFocus != window) return;  // the old window moved the focus itself
  if (Window* n = reg.Find(window)) n->HandleMessage(WM_SETFOCUS, old, 0);
}

WindowHandle GetForegroundWindow() {
  return gForeground.load();
}

bool SetForegroundWindow(WindowHandle window) {
  auto& reg = WindowRegistry::Instance();
  if (window != 0 && !reg.IsLocal(window)) {
    return reg.Hooks().activateRemote && reg.Hooks().activateRemote(window, false);
  }
  const WindowHandle previous = gForeground.load();
  const std::vector<WindowHandle> before = reg.TopLevelOrder();
  if (window) {
    Window* w = reg.Find(window);
    if (w) {
      w = w->TopLevel();
      window = w->Handle();
      // Another program may ask for a hidden (minimised) window.
      if (!w->IsVisible() && reg.QueueOf(window) == MessageQueue::CurrentIfAny()) w->Show(true);
      reg.BringToTop(window);
      if (reg.Hooks().topLevelRaised) reg.Hooks().topLevelRaised(window);
      // A window raised while one of its modal dialogs or boxes is open must
      // not cover it: the disabled owner would take the taps meant for the
      // dialog. Its owned windows come back above it, the topmost in front.
      if (WindowHandle front = RaiseOwnedWindows(reg, *w)) window = front;
    }
  }
  gForeground.store(window);
  // A window already in front changes nothing on the screen: another
  // program may ask for it again and again (each link message does), and
  // nothing is to be redrawn or presented for that.
  if (window != previous || reg.TopLevelOrder() != before) NotifyScreenChanged();
  return true;
}

bool MinimizeWindow(WindowHandle window) {
  auto& reg = WindowRegistry::Instance();
  if (!reg.IsLocal(window)) return reg.Hooks().activateRemote && reg.Hooks().activateRemote(window, true);
  auto q = reg.QueueOf(window);
  if (!q) return false;
  // On the window's own thread it goes at once: a message that another
  // program sends in answer to what the caller does next (asking the window
  // back, say) must find it already hidden, not be undone by a hide still
  // waiting in the queue.
  if (q == MessageQueue::CurrentIfAny()) {
    if (Window* w = FromHandle(window)) w->TopLevel()->Minimize();
    return true;
  }
  return q->PostTask([window] {
    if (Window* w = FromHandle(window)) w->TopLevel()->Minimize();
  });
}

void SetActivationMessage(std::uint32_t id) {
  gActivationMessage.store(id);
}

std::uint32_t ActivationMessage() {
  return gActivationMessage.load();
}

std::uint32_t RegisterWindowMessage(const WString& name) {
  if (name.empty()) return 0;
  if (auto& source = WindowRegistry::Instance().Hooks().registerMessage) {
    if (std::uint32_t id = source(name)) return id;
  }
  std::lock_guard lock(gRegisteredMutex);
  auto it = gRegistered.find(name);
  if (it != gRegistered.end()) return it->second;
  auto id = static_cast<std::uint32_t>(kFirstRegisteredMessage + gRegistered.size());
  gRegistered[name] = id;
  return id;
}

std::vector<TopLevelInfo> EnumTopLevelWindows() {
  auto& reg = WindowRegistry::Instance();
  std::vector<TopLevelInfo> out;
  if (reg.Hooks().listTopLevel) {
    for (auto& [h, cls, title] : reg.Hooks().listTopLevel()) out.push_back({h, cls, title});
    return out;
  }
  auto order = reg.TopLevelOrder();
  auto info = reg.TopLevelInfo(order);
  for (size_t i = order.size(); i-- > 0;) out.push_back({order[i], info[i].first, info[i].second});
  return out;
}

void NotifyScreenChanged() {
  MarkScreenChanged();
  std::function<void()> l;
  {
    std::lock_guard lock(gListenerMutex);
    l = gScreenListener;
  }
  if (l) l();
}

void SetScreenChangedListener(std::function<void()> listener) {
  std::lock_guard lock(gListenerMutex);
  gScreenListener = std::move(listener);
}

}  // namespace platform::ui
