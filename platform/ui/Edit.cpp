/*
 * Implements the edit control's editing, scrolling and painting. The selection is kept as
 * character positions selStart_ and selEnd_, and selEnd_ doubles as the caret. Typing, Backspace,
 * Delete and ReplaceSel all change the text through Insert. Insert filters typed input, keeps to
 * limit_, writes the text with settingText_ raised and sends EN_CHANGE. firstLine_ is the
 * multi-line scroll position that Draw starts from, and ScrollToCaret moves it after edits and
 * after WM_SETTEXT.
 */
#include "platform/ui/Edit.h"

#include <algorithm>

namespace platform::ui {

void Edit::SetSel(int start, int end) {
  int n = static_cast<int>(Text().size());
  if (start == -1) {  // no selection; the caret stays where it is
    selStart_ = selEnd_;
    Invalidate();
    return;
  }
  // Positions are clamped to 0..n and put in order: SetSel(8, 2) on a 5-character text gives 5
  // then swaps to 2..5.
  if (end < 0 || end > n) end = n;
  if (start < 0) start = 0;
  if (start > n) start = n;
  if (start > end) std::swap(start, end);
  selStart_ = start;
  selEnd_ = end;
  Invalidate();
}

void Edit::Insert(const WString& s, bool typed) {
  WString text = Text();
  int n = static_cast<int>(text.size());
  // Clamping first keeps the replace below in range whatever the stored positions are.
  selStart_ = std::clamp(selStart_, 0, n);
  selEnd_ = std::clamp(selEnd_, selStart_, n);
  WString add = s;
  // Only typed input is filtered and limited; ReplaceSel and deletions pass typed=false and skip
  // all of this.
  if (typed) {
    if (Style() & ES_NUMBER) {
      add.erase(std::remove_if(add.begin(), add.end(), [](char16_t c) { return c < u'0' || c > u'9'; }), add.end());
    }
    if (!(Style() & ES_MULTILINE)) {
      add.erase(std::remove_if(add.begin(), add.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }), add.end());
    }
    // Room is limit_ minus the text that remains once the selection is removed. With limit 10,
    // text 8 and 3 selected, 5 remain, so room is 5; it is 0 when already at or over the limit.
    size_t room = limit_ > text.size() - (selEnd_ - selStart_) ? limit_ - (text.size() - (selEnd_ - selStart_)) : 0;
    if (add.size() > room) add.resize(room);
    // Nothing to add and nothing to remove: no change and no EN_CHANGE.
    if (add.empty() && selStart_ == selEnd_) return;
  }
  text.replace(selStart_, selEnd_ - selStart_, add);
  selStart_ = selEnd_ = selStart_ + static_cast<int>(add.size());
  // While raised, WindowProc passes WM_SETTEXT to Window instead of moving the caret to the end
  // and sending EN_CHANGE itself.
  settingText_ = true;
  Window::SetText(text);
  settingText_ = false;
  if (Style() & ES_AUTOVSCROLL || Style() & ES_MULTILINE) ScrollToCaret();
  NotifyParent(EN_CHANGE);
}

void Edit::ReplaceSel(const WString& text) {
  Insert(text, false);
}

int Edit::LineCount() const {
  // Counts '\n' plus one, so empty text has 1 line and "a\r\nb" has 2.
  return 1 + static_cast<int>(std::count(Text().begin(), Text().end(), u'\n'));
}

int Edit::VisibleLines() const {
  // Line height is the font height plus 2, or 14 without one; 4 pixels go to the insets. A
  // 12-pixel font in a 60-pixel client gives 56 / 14 = 4 lines, never fewer than 1.
  int lh = GetFont().height > 0 ? GetFont().height + 2 : 14;
  return std::max(1, (ClientRect().Height() - 4) / lh);
}

void Edit::LineScroll(int lines) {
  firstLine_ = std::clamp(firstLine_ + lines, 0, std::max(0, LineCount() - 1));
  Invalidate();
}

void Edit::ScrollToCaret() {
  if (!(Style() & ES_MULTILINE)) return;
  int caretLine = static_cast<int>(std::count(Text().begin(), Text().begin() + selEnd_, u'\n'));
  int visible = VisibleLines();
  if (caretLine < firstLine_) firstLine_ = caretLine;
  if (caretLine >= firstLine_ + visible) firstLine_ = caretLine - visible + 1;
}

WString Edit::DisplayText() const {
  if (Style() & ES_PASSWORD) return WString(Text().size(), u'*');
  return Text();
}

LResult Edit::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  if (msg == WM_SETTEXT && !settingText_) {
    // Text set by the program: caret to the end, the parent is told.
    selStart_ = selEnd_ = static_cast<int>(Text().size());
    ScrollToCaret();
    NotifyParent(EN_CHANGE);
    return 0;
  }
  return Window::WindowProc(msg, w, l);
}

void Edit::OnChar(char16_t ch) {
  if (IsReadOnly() || !IsEnabled()) return;
  if (ch == u'\b') {
    // Backspace with no selection widens it one character left, then deletes it.
    if (selStart_ == selEnd_ && selStart_ > 0) --selStart_;
    if (selStart_ != selEnd_) Insert(u"", false);
    return;
  }
  if (ch == u'\r') {
    if (Style() & ES_MULTILINE) Insert(u"\r\n", true);
    return;
  }
  if (ch < 0x20 && ch != u'\t') return;
  if (ch == u'\t' && !(Style() & ES_MULTILINE)) return;
  Insert(WString(1, ch), true);
}

bool Edit::OnKeyDown(unsigned key) {
  int n = static_cast<int>(Text().size());
  switch (key) {
    case VK_LEFT:
      if (Style() & ES_MULTILINE || selStart_ > 0) {
        selStart_ = selEnd_ = std::max(0, selStart_ - 1);
        Invalidate();
        // In a single-line edit the key counts as handled only while the caret stays above 0; at 0
        // it returns false.
        return selStart_ > 0 || (Style() & ES_MULTILINE);
      }
      return false;
    case VK_RIGHT:
      selStart_ = selEnd_ = std::min(n, selEnd_ + 1);
      Invalidate();
      return true;
    case VK_DELETE:
      if (IsReadOnly()) return true;
      // Delete with no selection widens it one character right.
      if (selStart_ == selEnd_ && selEnd_ < n) ++selEnd_;
      if (selStart_ != selEnd_) Insert(u"", false);
      return true;
    default:
      return false;
  }
}

void Edit::OnSetFocus(WindowHandle) {
  // The caret goes to the end; the dialog's Tab navigation selects everything.
  if (selStart_ == selEnd_) selStart_ = selEnd_ = static_cast<int>(Text().size());
  NotifyParent(EN_SETFOCUS);
  Invalidate();
}

void Edit::OnKillFocus(WindowHandle) {
  NotifyParent(EN_KILLFOCUS);
  Invalidate();
}

}  // namespace platform::ui

#include "platform/ui/Painting.h"
#include "platform/ui/Ui.h"

namespace platform::ui {

void Edit::Draw(DeviceContext& dc) {
  Rect r = ClientRect();
  // Read-only or disabled edits use the face colour. Text is inset 3 pixels sideways and 2
  // vertically, and clipped there.
  dc.FillSolidRect(r, IsReadOnly() || !IsEnabled() ? kFaceColor : kWindowColor);
  dc.FrameRect(r, Brush(kShadowColor));
  dc.SetBkMode(BkMode::Transparent);
  dc.SetTextColor(IsEnabled() ? 0x000000 : kDisabledTextColor);
  Rect t{r.left + 3, r.top + 2, r.right - 3, r.bottom - 2};
  dc.IntersectClipRect(t);
  WString shown = DisplayText();
  const bool focused = GetFocus() == Handle();
  if (Style() & ES_MULTILINE) {
    // Skip the lines scrolled out at the top.
    size_t pos = 0;
    // Skips firstLine_ lines; if there are fewer, nothing is drawn.
    for (int i = 0; i < firstLine_ && pos != WString::npos; ++i) {
      pos = shown.find(u'\n', pos);
      if (pos != WString::npos) ++pos;
    }
    WString rest = pos == WString::npos ? WString() : shown.substr(pos);
    WString lines;
    for (char16_t c : rest) {
      // Dropping '\r' makes each "\r\n" break only once.
      if (c != u'\r') lines.push_back(c);
    }
    unsigned align = (Style() & ES_CENTER) ? DtCenter : (Style() & ES_RIGHT) ? DtRight : DtLeft;
    dc.DrawText(lines, t, align | DtWordBreak);
    return;
  }
  Size ext = dc.GetTextExtent(shown);
  unsigned align = (Style() & ES_CENTER) ? DtCenter : (Style() & ES_RIGHT) ? DtRight : DtLeft;
  // Text wider than the box shows its end, where the caret is.
  if (ext.cx > t.Width()) align = DtRight;
  dc.DrawText(shown, t, align | DtVCenter | DtSingleLine);
  // Only single-line edits draw a caret: a 1-pixel bar at the width of the text before selEnd_,
  // shifted by the same alignment as the text.
  if (focused) {
    WString before = shown.substr(0, static_cast<size_t>(std::clamp(selEnd_, 0, static_cast<int>(shown.size()))));
    int x = t.left + dc.GetTextExtent(before).cx;
    if (align == DtRight) x = t.right - ext.cx + dc.GetTextExtent(before).cx;
    if (align == DtCenter) x = t.left + (t.Width() - ext.cx) / 2 + dc.GetTextExtent(before).cx;
    dc.FillSolidRect({x, t.top + 1, x + 1, t.bottom - 1}, 0x000000);
  }
}

}  // namespace platform::ui
