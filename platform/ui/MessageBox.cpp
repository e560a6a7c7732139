/*
 * Builds a message box's dialog template at run time and runs it modally, returning the id of the
 * button that ended it. The template has a static text sized by a rough line count and one or two
 * buttons chosen by the low four bits of type. The box is centered in the work area.
 */
#include "platform/ui/MessageBox.h"

#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"

namespace platform::ui {

namespace {

class MessageBoxDialog : public Dialog {
 public:
  MessageBoxDialog(const DialogTemplate& t, Window* owner, bool canCancel) : Dialog(t, owner), canCancel_(canCancel) {}

 protected:
  void Draw(DeviceContext& dc) override {
    Rect r = ClientRect();
    dc.FillSolidRect({0, 0, r.right, 20}, kTitleBandColor);
    dc.SetBkMode(BkMode::Transparent);
    dc.SetTextColor(0xFFFFFF);
    dc.DrawText(Text(), Rect{4, 0, r.right - 4, 20}, DtLeft | DtVCenter | DtSingleLine);
    dc.FrameRect(r, Brush(0x000000));
  }
  // Only the four answer ids end the box. A cancel in a Yes/No box is swallowed, and every command
  // counts as handled.
  bool HandleCommand(WParam w, LParam) override {
    int id = static_cast<int>(LowWord(w));
    if (id == IDCANCEL && !canCancel_) return true;  // Yes/No boxes need an answer
    if (id == IDOK || id == IDCANCEL || id == IDYES || id == IDNO) EndDialog(id);
    return true;
  }

 private:
  bool canCancel_;
};

}  // namespace

int MessageBox(Window* owner, const WString& text, const WString& caption, unsigned type) {
  Rect work = WorkArea();
  const int width = std::min(220, work.Width() - 10);
  // A rough line count: CJK characters are about 12 pixels wide, others 6.
  int lineWidth = 0, lines = 1;
  for (char16_t c : text) {
    if (c == u'\n') {
      ++lines;
      lineWidth = 0;
      continue;
    }
    lineWidth += c >= 0x2E80 ? 12 : 6;
    // With width 220 a line wraps past 200 pixels. So 40 Latin characters wrap at the 34th (204
    // pixels) and count as two lines, and the wrapping character starts the new line.
    if (lineWidth > width - 20) {
      ++lines;
      lineWidth = c >= 0x2E80 ? 12 : 6;
    }
  }
  // Each line gets 16 pixels, capped to leave 80 pixels of work-area height; 56 more go to the
  // band above and the button row below.
  const int textHeight = std::min(lines * 16, work.Height() - 80);
  const int height = textHeight + 56;
  WString title = caption.empty() ? WString(u"Error") : caption;
  std::vector<ControlTemplate> controls;
  // This pointer refers to text, and t.caption to title; both stay alive until DoModal returns.
  controls.push_back({0xFFFF, ControlKind::Static, SS_LEFT, text.c_str(), {10, 24, width - 10, 24 + textHeight}});
  const int by = 30 + textHeight;
  unsigned kind = type & 0xF;
  bool canCancel = true;
  // Two buttons are 60 pixels wide with 20 between them, 6 pixels below the text. Any other kind,
  // MB_OK included, gets a single centered 60-pixel IDOK button.
  if (kind == MB_YESNO) {
    canCancel = false;
    controls.push_back({IDYES,
                        ControlKind::Button,
                        BS_DEFPUSHBUTTON | WS_TABSTOP,
                        u"是",
                        {width / 2 - 70, by, width / 2 - 10, by + 20}});
    controls.push_back(
        {IDNO, ControlKind::Button, BS_PUSHBUTTON | WS_TABSTOP, u"否", {width / 2 + 10, by, width / 2 + 70, by + 20}});
  } else if (kind == MB_OKCANCEL) {
    controls.push_back({IDOK,
                        ControlKind::Button,
                        BS_DEFPUSHBUTTON | WS_TABSTOP,
                        u"确定",
                        {width / 2 - 70, by, width / 2 - 10, by + 20}});
    controls.push_back({IDCANCEL,
                        ControlKind::Button,
                        BS_PUSHBUTTON | WS_TABSTOP,
                        u"取消",
                        {width / 2 + 10, by, width / 2 + 70, by + 20}});
  } else {
    controls.push_back({IDOK,
                        ControlKind::Button,
                        BS_DEFPUSHBUTTON | WS_TABSTOP,
                        u"确定",
                        {width / 2 - 30, by, width / 2 + 30, by + 20}});
  }
  int left = (work.Width() - width) / 2;
  int top = (work.Height() - height) / 2;
  DialogTemplate t;
  t.id = 0;
  t.caption = title.c_str();
  t.rect = {left, top, left + width, top + height};
  t.controls = controls;
  MessageBoxDialog box(t, owner, canCancel);
  return box.DoModal();
}

}  // namespace platform::ui
