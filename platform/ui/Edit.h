#pragma once
// Edit control: single or multi-line, password (shown as '*'), read-only,
// digits only, centred, automatic scrolling. Text typed on the keyboard or
// through the input method arrives as WM_CHAR / WM_IME_CHAR. The parent gets
// EN_SETFOCUS, EN_KILLFOCUS and EN_CHANGE (also when the program sets the text).
#include "platform/ui/Window.h"

namespace platform::ui {

class Edit : public Window {
 public:
  bool Create(const WString& text, std::uint32_t style, const Rect& rect, Window* parent, int id) {
    return Window::Create(u"Edit", text, style, rect, parent, id);
  }
  void SetLimitText(size_t limit) { limit_ = limit; }
  // Selection as character positions; end -1 means the end of the text.
  void SetSel(int start, int end);
  std::pair<int, int> GetSel() const { return {selStart_, selEnd_}; }
  // Replaces the selection (or inserts at the caret), as typing does, but
  // also in a read-only edit.
  void ReplaceSel(const WString& text);
  bool IsReadOnly() const { return (Style() & ES_READONLY) != 0; }
  void SetReadOnly(bool ro) { ModifyStyle(ro ? 0 : ES_READONLY, ro ? ES_READONLY : 0); }
  int LineCount() const;
  int FirstVisibleLine() const { return firstLine_; }
  void LineScroll(int lines);
  // What the control shows: '*' for each character of a password.
  WString DisplayText() const;

  void Draw(DeviceContext& dc) override;

 protected:
  bool WantsFocus() const override { return true; }
  LResult WindowProc(std::uint32_t msg, WParam w, LParam l) override;
  void OnChar(char16_t ch) override;
  bool OnKeyDown(unsigned key) override;
  void OnSetFocus(WindowHandle) override;
  void OnKillFocus(WindowHandle) override;
  void OnLButtonDown(Point) override { TakeFocus(); }

 private:
  void Insert(const WString& s, bool typed);
  void ScrollToCaret();
  int VisibleLines() const;
  size_t limit_ = 30000;
  int selStart_ = 0;
  int selEnd_ = 0;
  int firstLine_ = 0;
  bool settingText_ = false;
};

}  // namespace platform::ui
