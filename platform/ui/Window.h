#pragma once
// A window: id, text, class name, parent and children, visibility, enabled
// state and a rectangle, with a procedure that handles messages. Programs
// derive from it (usually through Dialog) and register handlers in a small
// message map, or override the virtual handlers.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/MessageQueue.h"
#include "platform/ui/UiTypes.h"

namespace platform {
class DeviceContext;
}

namespace platform::ui {

// A scrolled extent: the content is `max` units long, `page` of them show,
// starting at `pos` (0 to max - page). Rows for lists going down, pixels
// for a list view going sideways.
struct ScrollInfo {
  int pos = 0;
  int page = 0;
  int max = 0;
  int Limit() const { return max > page ? max - page : 0; }
  bool Scrolls() const { return max > page; }
};

// What the automation channel reports about a control beyond the common fields.
struct ControlState {
  std::optional<ScrollInfo> hscroll;  // set when the control shows that scroll bar
  std::optional<ScrollInfo> vscroll;
  int checked = -1;  // -1: not a check box or radio button
  bool hasItems = false;
  std::vector<std::vector<WString>> items;  // each item: text, then sub-item texts
  std::vector<int> selection;
};

class Window {
 public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates the window. rect is in the parent's client coordinates, or on the
  // screen for a top-level window (parent null). owner: the window a top-level
  // window belongs to (dialogs, pop-ups).
  bool Create(const WString& className, const WString& text, std::uint32_t style, const Rect& rect, Window* parent,
              int id, Window* owner = nullptr);
  void Destroy();
  bool IsCreated() const { return handle_ != 0; }

  WindowHandle Handle() const { return handle_; }
  Window* Parent() const { return parent_; }
  Window* Owner() const { return owner_; }
  Window* TopLevel();
  const std::vector<Window*>& Children() const { return children_; }
  Window* FindChild(int id) const;  // direct or deeper descendant with the id
  int Id() const { return id_; }
  const WString& ClassName() const { return className_; }

  const WString& Text() const { return text_; }
  void SetText(const WString& text);

  std::uint32_t Style() const { return style_; }
  void ModifyStyle(std::uint32_t remove, std::uint32_t add);
  std::uint32_t ExStyle() const { return exStyle_; }
  void SetExStyle(std::uint32_t ex);

  // Position in the parent's client area (screen for top-level windows).
  Rect WindowRect() const { return rect_; }
  Rect ScreenRect() const;
  Rect ClientRect() const { return {0, 0, rect_.Width(), rect_.Height()}; }
  Point ClientToScreen(Point p) const;
  Point ScreenToClient(Point p) const;
  void Move(const Rect& rect, bool repaint = true);

  void Show(bool show);
  // Hides a top-level window as a minimise: the device session then knows it
  // as the window to bring back when the program in front of it goes, which
  // a window merely hidden (a helper, a dialog between two uses) is not.
  void Minimize();
  bool IsVisible() const { return visible_; }
  bool IsShownOnScreen() const;  // it and every ancestor visible
  void Enable(bool enable);
  bool IsEnabled() const { return enabled_; }

  const FontSpec& GetFont() const { return font_; }
  void SetFont(const FontSpec& font, bool redraw = true);

  // Painting: marks (part of) the client area for the next WM_PAINT.
  void Invalidate(const Rect* rect = nullptr);
  void Update();  // paints now when something is pending
  // Paints at most once per `ms` when its changes come faster (see
  // MessageQueue::SetPaintInterval); 0 paints as soon as the thread is free.
  void SetPaintInterval(unsigned ms);
  Rect UpdateRect() const;
  void Validate();

  void SetTimer(std::uintptr_t id, unsigned ms);
  bool KillTimer(std::uintptr_t id);

  // The deepest visible, enabled child under a client point (this when none).
  Window* ChildFromPoint(Point client);

  LResult SendMessage(std::uint32_t msg, WParam w = 0, LParam l = 0);
  bool PostMessage(std::uint32_t msg, WParam w = 0, LParam l = 0);

  // Entry point of every message; calls WindowProc.
  LResult HandleMessage(std::uint32_t msg, WParam w, LParam l);

  // Called for each message of a loop, from the target up its parents, before
  // it is dispatched; true consumes it.
  virtual bool PreTranslateMessage(Message& m);

  // Top-level windows that come to the front take the foreground; pop-ups do not.
  virtual bool TakesForeground() const { return true; }

  // Whether the shell's title band shows an "ok" for this window when it is in front.
  virtual bool TakesCaptionOk() const { return false; }

  // Whether the window is a question waiting for its answer: a dialog or box
  // running modally over another window of its program (owned by it, or
  // opened inside another modal loop), not the program's main dialog.
  virtual bool IsModalBox() const { return false; }

  // State for the automation channel.
  virtual void GetControlState(ControlState& state) const;

  // WM_PAINT: opens a PaintDC (which erases the update area with
  // EraseColor) and calls Draw.
  virtual void OnPaint();
  // Draws the window's content; the context is clipped to the update area.
  virtual void Draw(DeviceContext& /*dc*/) {}
  // Colour the update area is filled with before painting; none: left as is.
  virtual std::optional<COLORREF> EraseColor() const { return std::nullopt; }

  // --- message map ---
  template <class T>
  void OnCommand(int id, void (T::*fn)()) {
    AddHandler({WM_COMMAND, id, id, 0, true, [this, fn](WParam, LParam) -> LResult {
                  (static_cast<T*>(this)->*fn)();
                  return 0;
                }});
  }
  template <class T>
  void OnCommandRange(int first, int last, void (T::*fn)(int)) {
    AddHandler({WM_COMMAND, first, last, 0, true, [this, fn](WParam w, LParam) -> LResult {
                  (static_cast<T*>(this)->*fn)(static_cast<int>(LowWord(w)));
                  return 0;
                }});
  }
  // A control notification carried by WM_COMMAND (BN_, EN_, LBN_, CBN_ codes).
  template <class T>
  void OnControl(int id, unsigned code, void (T::*fn)()) {
    AddHandler({WM_COMMAND, id, id, static_cast<int>(code), true, [this, fn](WParam, LParam) -> LResult {
                  (static_cast<T*>(this)->*fn)();
                  return 0;
                }});
  }
  // A WM_NOTIFY notification; N is NotifyHeader or a record that starts with one.
  template <class T, class N>
  void OnNotify(int id, int code, LResult (T::*fn)(const N&)) {
    AddHandler({WM_NOTIFY, id, id, code, true, [this, fn](WParam, LParam l) -> LResult {
                  return (static_cast<T*>(this)->*fn)(*reinterpret_cast<const N*>(l));
                }});
  }
  template <class T>
  void OnMessage(std::uint32_t msg, LResult (T::*fn)(WParam, LParam)) {
    AddHandler({msg, 0, 0, 0, false,
                [this, fn](WParam w, LParam l) -> LResult { return (static_cast<T*>(this)->*fn)(w, l); }});
  }

 protected:
  virtual LResult WindowProc(std::uint32_t msg, WParam w, LParam l);
  LResult DefaultProc(std::uint32_t msg, WParam w, LParam l);

  virtual void OnCreate() {}
  virtual void OnDestroy() {}
  virtual void OnSize(WParam /*type*/, int /*cx*/, int /*cy*/) {}
  virtual void OnTimer(std::uintptr_t /*id*/) {}
  virtual bool OnKeyDown(unsigned /*key*/) { return false; }
  virtual void OnChar(char16_t /*ch*/) {}
  virtual void OnLButtonDown(Point /*p*/) {}
  virtual void OnLButtonUp(Point /*p*/) {}
  virtual void OnLButtonDblClk(Point p) { OnLButtonDown(p); }
  virtual void OnSetFocus(WindowHandle /*previous*/) {}
  virtual void OnKillFocus(WindowHandle /*next*/) {}
  virtual bool HandleCommand(WParam /*w*/, LParam /*l*/) { return false; }
  virtual bool HandleNotify(const NotifyHeader& /*n*/, LResult& /*result*/) { return false; }
  virtual bool WantsFocus() const { return false; }

  // The rectangle the window takes when asked for `requested` (on creation
  // and on every move); a control whose template rectangle means more than
  // its own box (a combo box's includes its open list) keeps what it needs.
  virtual Rect PlacementFor(const Rect& requested) { return requested; }

  // A control's default reaction to the stylus: it takes the focus.
  void TakeFocus();
  // Sends a WM_COMMAND notification of this control to its parent.
  void NotifyParent(unsigned code);
  // Sends a WM_NOTIFY record (starting with a NotifyHeader) to the parent.
  LResult NotifyParent(NotifyHeader& header, int code);

 private:
  friend class Dialog;
  struct Handler {
    std::uint32_t msg;
    int idFirst;
    int idLast;
    int code;
    bool matchId;
    std::function<LResult(WParam, LParam)> fn;
  };
  void AddHandler(Handler h) { handlers_.push_back(std::move(h)); }
  const Handler* FindHandler(std::uint32_t msg, WParam w, LParam l) const;
  void DetachFromParent();
  void SetShown(bool show, bool minimise);

  WindowHandle handle_ = 0;
  std::shared_ptr<MessageQueue> queue_;
  Window* parent_ = nullptr;
  Window* owner_ = nullptr;
  std::vector<Window*> children_;
  WString className_;
  WString text_;
  int id_ = 0;
  std::uint32_t style_ = 0;
  std::uint32_t exStyle_ = 0;
  Rect rect_;
  bool visible_ = false;
  bool enabled_ = true;
  bool destroying_ = false;
  bool sized_ = false;  // WM_SIZE sent at least once
  FontSpec font_;
  std::vector<Handler> handlers_;
};

}  // namespace platform::ui
