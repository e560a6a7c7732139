/*
 * Builds dialogs from registered templates, runs them modally or modeless, and moves values
 * between controls and variables. Build creates one window per template entry, reusing a control
 * object bound with BindControl when its id and kind match, and otherwise making one that owned_
 * keeps; the three switches below must list the same kinds. DoModal disables the owner and runs
 * the message loop until EndDialog sets ended_ or the window is gone; it then restores the owner,
 * the foreground window and the focus. PreTranslateMessage turns Tab, Enter and Escape into focus
 * moves and OK or Cancel commands, and OnOK saves through DataExchange before closing.
 */
#include "platform/ui/Dialog.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DateTimePicker.h"
#include "platform/ui/Edit.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ListView.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Painting.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Static.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UpDown.h"
#include "platform/ui/WindowRegistry.h"

namespace platform::ui {

namespace {

// Modal loops of dialogs running on this thread.
thread_local int tModalDepth = 0;

// The mutex guards gTemplates, since registration and lookup may come from any thread.
std::mutex gTemplateMutex;
// Only a pointer is kept, so a registered template must outlive its use; registering a second
// template with the same id replaces the first.
std::map<int, const DialogTemplate*> gTemplates;

// Gives an empty pointer for a value not listed.
std::unique_ptr<Window> MakeControl(ControlKind kind) {
  switch (kind) {
    case ControlKind::Static:
      return std::make_unique<Static>();
    case ControlKind::Button:
      return std::make_unique<Button>();
    case ControlKind::Edit:
      return std::make_unique<Edit>();
    case ControlKind::ListBox:
      return std::make_unique<ListBox>();
    case ControlKind::ComboBox:
      return std::make_unique<ComboBox>();
    case ControlKind::ListView:
      return std::make_unique<ListView>();
    case ControlKind::UpDown:
      return std::make_unique<UpDown>();
    case ControlKind::DateTime:
      return std::make_unique<DateTimePicker>();
  }
  return nullptr;
}

// Decides whether an object bound with BindControl can stand for a template entry of this kind.
bool KindMatches(ControlKind kind, Window& w) {
  switch (kind) {
    case ControlKind::Static:
      return dynamic_cast<Static*>(&w) != nullptr;
    case ControlKind::Button:
      return dynamic_cast<Button*>(&w) != nullptr;
    case ControlKind::Edit:
      return dynamic_cast<Edit*>(&w) != nullptr;
    case ControlKind::ListBox:
      return dynamic_cast<ListBox*>(&w) != nullptr;
    case ControlKind::ComboBox:
      return dynamic_cast<ComboBox*>(&w) != nullptr;
    case ControlKind::ListView:
      return dynamic_cast<ListView*>(&w) != nullptr;
    case ControlKind::UpDown:
      return dynamic_cast<UpDown*>(&w) != nullptr;
    case ControlKind::DateTime:
      return dynamic_cast<DateTimePicker*>(&w) != nullptr;
  }
  return false;
}

// Window class name passed to Create for each kind.
const char16_t* ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Static:
      return u"Static";
    case ControlKind::Button:
      return u"Button";
    case ControlKind::Edit:
      return u"Edit";
    case ControlKind::ListBox:
      return u"ListBox";
    case ControlKind::ComboBox:
      return u"ComboBox";
    case ControlKind::ListView:
      return u"ListView";
    case ControlKind::UpDown:
      return u"UpDown";
    case ControlKind::DateTime:
      return u"DateTime";
  }
  return u"";
}

}  // namespace

void RegisterDialogTemplate(const DialogTemplate& t) {
  std::lock_guard lock(gTemplateMutex);
  gTemplates[t.id] = &t;
}

const DialogTemplate* FindDialogTemplate(int id) {
  std::lock_guard lock(gTemplateMutex);
  auto it = gTemplates.find(id);
  return it == gTemplates.end() ? nullptr : it->second;
}

// --- data exchange ---

void DataExchange::Text(int id, WString& value) {
  // Once an exchange has failed, the later fields are left alone, so the user sees one message,
  // for the first bad field.
  if (failed_) return;
  if (save_) {
    value = dialog_.GetDlgItemText(id);
  } else {
    dialog_.SetDlgItemText(id, value);
  }
}

// Saving fails when the text is not a whole number in int range, as GetDlgItemInt parses it.
void DataExchange::Int(int id, int& value) {
  if (failed_) return;
  if (!save_) {
    dialog_.SetDlgItemInt(id, value);
    return;
  }
  auto v = dialog_.GetDlgItemInt(id);
  if (!v) {
    MessageBox(&dialog_, u"Please enter an integer.", u"", MB_OK | MB_ICONWARNING);
    // The focus goes to the bad field, and an edit gets all its text selected.
    dialog_.GotoDlgCtrl(id);
    failed_ = true;
    return;
  }
  value = *v;
}

void DataExchange::Check(int id, int& value) {
  if (failed_) return;
  if (save_) {
    // The check state is stored as the button reports it; a missing button reads as BST_UNCHECKED.
    value = dialog_.IsDlgButtonChecked(id);
  } else {
    dialog_.CheckDlgButton(id, value);
  }
}

void DataExchange::Radio(int firstId, int& index) {
  if (failed_) return;
  auto* first = dialog_.Item<Button>(firstId);
  if (!first || !first->Parent()) return;
  // The group: from firstId through the following radio buttons up to the next WS_GROUP.
  std::vector<Button*> group;
  const auto& sib = first->Parent()->Children();
  auto it = std::find(sib.begin(), sib.end(), first);
  for (; it != sib.end(); ++it) {
    auto* b = dynamic_cast<Button*>(*it);
    // A WS_GROUP control after the first collected radio button ends the group; controls that are
    // not auto radio buttons are passed over.
    if (!group.empty() && (*it)->Style() & WS_GROUP) break;
    if (b && b->Kind() == BS_AUTORADIOBUTTON) group.push_back(b);
  }
  if (save_) {
    index = -1;
    for (size_t i = 0; i < group.size(); ++i) {
      // index ends as the position of the last checked button, or -1 when none is checked.
      if (group[i]->GetCheck() == BST_CHECKED) index = static_cast<int>(i);
    }
  } else {
    for (size_t i = 0; i < group.size(); ++i) {
      // An index outside the group clears every button.
      group[i]->SetCheck(static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

// --- dialog ---

Dialog::Dialog(int templateId, Window* parent) : templateId_(templateId), parentWindow_(parent) {}

Dialog::Dialog(const DialogTemplate& t, Window* parent) : template_(&t), templateId_(t.id), parentWindow_(parent) {}

Dialog::~Dialog() {
  // The windows are destroyed before the control objects behind them are freed.
  Destroy();
  owned_.clear();
}

void Dialog::BindControl(int id, Window& control) {
  bound_.emplace_back(id, &control);
}

void Dialog::SetSidewaysTemplate(int id) {
  sidewaysId_ = id;
}

void Dialog::SetBackgroundColor(COLORREF c) {
  background_ = c;
  Invalidate();
}

bool Dialog::Build() {
  // A dialog built from an id looks up its template on first use.
  if (!template_) template_ = FindDialogTemplate(templateId_);
  if (!template_) return false;
  owned_.clear();  // controls of an earlier run of this dialog object
  const DialogTemplate& t = *template_;
  if (t.maximized) maximized_ = true;
  // A maximized dialog fills the work area; otherwise PopupRect centres it.
  const Rect r = maximized_ ? WorkArea() : PopupRect();
  // The owner is the top-level window of the given parent, not the parent itself.
  Window* owner = parentWindow_ ? parentWindow_->TopLevel() : nullptr;
  SetFont(t.font, false);
  if (!Window::Create(u"Dialog", t.caption, 0, r, nullptr, 0, owner)) return false;
  SetFont(t.font, false);
  for (const ControlTemplate& c : t.controls) {
    Window* w = nullptr;
    for (auto& [id, obj] : bound_) {
      // There is no break, so when several bound objects match, the last one is used.
      if (id == c.id && KindMatches(c.kind, *obj)) w = obj;
    }
    if (!w) {
      owned_.push_back(MakeControl(c.kind));
      w = owned_.back().get();
    }
    std::uint32_t style = c.style | (c.hidden ? 0 : WS_VISIBLE);
    // List views always get LVS_REPORT.
    if (c.kind == ControlKind::ListView) style |= LVS_REPORT;
    w->Create(ClassOf(c.kind), c.text, style, c.rect, this, c.id);
    if (c.exStyle) w->SetExStyle(c.exStyle);
    // Up-down controls are attached right after their own creation, while only the earlier entries
    // exist.
    if (auto* ud = dynamic_cast<UpDown*>(w)) ud->AttachToPrevious();
  }
  // A dialog that opens on a sideways screen starts with its sideways places.
  if (sidewaysId_ && IsSideways()) {
    if (const DialogTemplate* sideways = FindDialogTemplate(sidewaysId_)) ApplyTemplateRects(*sideways);
  }
  return true;
}

void Dialog::ApplyTemplateRects(const DialogTemplate& t) {
  for (const ControlTemplate& c : t.controls) {
    // Only controls found by id move; template entries without a control are skipped.
    if (Window* w = GetDlgItem(c.id)) w->Move(c.rect);
  }
}

Rect Dialog::PopupRect() const {
  // A box smaller than the screen stands in the middle of the work area, over
  // the window it belongs to, whichever way the screen is turned.
  const Rect work = WorkArea();
  const int width = template_ ? template_->rect.Width() : 0;
  const int height = template_ ? template_->rect.Height() : 0;
  // Example: a 300 by 200 template in an 800 by 480 work area at the origin gives left 250 and top
  // 140. A template larger than the work area starts at its top-left corner.
  const int left = work.left + std::max(0, (work.Width() - width) / 2);
  const int top = work.top + std::max(0, (work.Height() - height) / 2);
  return {left, top, left + width, top + height};
}

void Dialog::ShowMaximized() {
  maximized_ = true;
  // Before creation only the flag is set, and Build then uses the work area.
  if (IsCreated()) Move(WorkArea());
}

int Dialog::DoModal() {
  ended_ = false;
  result_ = -1;
  if (!Build()) return -1;
  Window* owner = Owner();
  // The owner is re-enabled afterwards only if it was enabled before, so a nested dialog leaves it
  // disabled for the outer one.
  const bool ownerWasEnabled = owner && owner->IsEnabled();
  if (owner) owner->Enable(false);
  WindowHandle previousFocus = GetFocus();
  // Without an owner the front goes back to the window that was in front
  // when the dialog opened (an about box over the main list).
  const WindowHandle previousFront = GetForegroundWindow();
  if (HandleMessage(WM_INITDIALOG, 0, 0)) {
    auto stops = TabStops();
    // A nonzero WM_INITDIALOG result asks for the default focus. It goes to the first tab stop
    // unless OnInitDialog already moved the focus.
    if (!stops.empty() && GetFocus() == previousFocus) SetFocusWindow(stops.front()->Handle());
  }
  // An EndDialog during initialisation skips the loop entirely.
  if (!ended_) {
    // modalBox_ is true for a dialog with an owner, or for one opened inside another modal loop on
    // this thread.
    modalBox_ = owner != nullptr || tModalDepth > 0;
    ++tModalDepth;
    Show(true);
    // The loop also ends when the window is destroyed without EndDialog.
    RunModalLoop([this] { return ended_ || !IsCreated(); });
    --tModalDepth;
    modalBox_ = false;
  }
  if (!ended_) result_ = IDCANCEL;  // closed by WM_QUIT or destroyed
  if (owner && ownerWasEnabled) owner->Enable(true);
  // The dialog is destroyed before the foreground and focus move back.
  Destroy();
  Window* back = owner && owner->IsCreated() ? owner : nullptr;
  // The remembered foreground window is used only when its queue belongs to this thread.
  if (!back && WindowRegistry::Instance().QueueOf(previousFront) == MessageQueue::CurrentIfAny()) {
    back = FromHandle(previousFront);
  }
  if (back && back->IsCreated() && back->IsVisible() && back->TakesForeground()) {
    SetForegroundWindow(back->Handle());
    // The focus returns only if the earlier focus window still exists.
    if (IsWindow(previousFocus)) SetFocusWindow(previousFocus);
  }
  return result_;
}

bool Dialog::CreateModeless() {
  ended_ = false;
  if (!Build()) return false;
  if (HandleMessage(WM_INITDIALOG, 0, 0)) {
    auto stops = TabStops();
    // Unlike DoModal, the focus goes to the first tab stop even if OnInitDialog set it elsewhere.
    if (!stops.empty()) SetFocusWindow(stops.front()->Handle());
  }
  Show(true);
  return true;
}

void Dialog::EndDialog(int result) {
  result_ = result;
  // ended_ is what the modal loop's condition checks.
  ended_ = true;
  // Wakes the loop in case nothing else is queued.
  PostMessage(WM_NULL);
  if (!Owner() && !IsCreated()) return;
}

void Dialog::OnOK() {
  // A failed save keeps the dialog open, with the bad field focused.
  if (UpdateData(true)) EndDialog(IDOK);
}

void Dialog::OnCancel() {
  EndDialog(IDCANCEL);
}

bool Dialog::UpdateData(bool save) {
  DataExchange dx(*this, save);
  DoDataExchange(dx);
  return !dx.Failed();
}

// Only direct children are searched, and the first with the id wins.
Window* Dialog::GetDlgItem(int id) const {
  for (Window* c : Children()) {
    if (c->Id() == id) return c;
  }
  return nullptr;
}

void Dialog::SetDlgItemText(int id, const WString& text) {
  if (Window* w = GetDlgItem(id)) w->SetText(text);
}

WString Dialog::GetDlgItemText(int id) const {
  Window* w = GetDlgItem(id);
  return w ? w->Text() : WString();
}

void Dialog::SetDlgItemInt(int id, int value) {
  std::string s = std::to_string(value);
  SetDlgItemText(id, WString(s.begin(), s.end()));
}

std::optional<int> Dialog::GetDlgItemInt(int id) const {
  WString t = GetDlgItemText(id);
  size_t i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  bool neg = false;
  // A sign is accepted only right after the leading spaces.
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) neg = t[i++] == u'-';
  // Text that is empty, only spaces or only a sign is not a number.
  if (i >= t.size()) return std::nullopt;
  long long v = 0;
  for (; i < t.size() && t[i] != u' '; ++i) {
    if (t[i] < u'0' || t[i] > u'9') return std::nullopt;
    v = v * 10 + (t[i] - u'0');
    // Stopping once past 2147483648 keeps long inputs from overflowing v, while still letting
    // -2147483648 through.
    if (v > 2147483648LL) return std::nullopt;
  }
  while (i < t.size() && t[i] == u' ') ++i;
  // Anything after the digits other than trailing spaces, as in "12 3", rejects the text.
  if (i != t.size()) return std::nullopt;
  if (neg) v = -v;
  // Example: "2147483648" passes the loop but fails here, "-2147483648" becomes the smallest int,
  // and " -42 " gives -42.
  if (v > 2147483647LL || v < -2147483648LL) return std::nullopt;
  return static_cast<int>(v);
}

void Dialog::CheckDlgButton(int id, int state) {
  if (auto* b = Item<Button>(id)) b->SetCheck(state);
}

int Dialog::IsDlgButtonChecked(int id) const {
  auto* b = Item<Button>(id);
  return b ? b->GetCheck() : BST_UNCHECKED;
}

void Dialog::CheckRadioButton(int firstId, int lastId, int checkId) {
  // Ids in the range that have no button are skipped by CheckDlgButton.
  for (int id = firstId; id <= lastId; ++id) CheckDlgButton(id, id == checkId ? BST_CHECKED : BST_UNCHECKED);
}

std::vector<Window*> Dialog::TabStops() const {
  std::vector<Window*> out;
  for (Window* c : Children()) {
    // Tab order is the order of Children(); hidden or disabled controls are left out.
    if ((c->Style() & WS_TABSTOP) && c->IsVisible() && c->IsEnabled()) out.push_back(c);
  }
  return out;
}

void Dialog::GotoDlgCtrl(int id) {
  Window* w = GetDlgItem(id);
  if (!w) return;
  SetFocusWindow(w->Handle());
  if (auto* e = dynamic_cast<Edit*>(w)) e->SetSel(0, -1);
}

void Dialog::NextDlgCtrl(bool backwards) {
  NextDlgCtrlFrom(GetFocus(), backwards);
}

void Dialog::NextDlgCtrlFrom(WindowHandle from, bool backwards) {
  auto stops = TabStops();
  if (stops.empty()) return;
  auto find = [&stops](WindowHandle h) {
    return std::find_if(stops.begin(), stops.end(), [h](Window* w) { return w->Handle() == h; });
  };
  auto it = find(from);
  // When the starting window is not a tab stop, the focused one is tried. If neither is a tab
  // stop, a forward move starts at the first stop and a backward move at the last.
  if (it == stops.end()) it = find(GetFocus());
  size_t n = stops.size();
  // Moves wrap: with three stops, forward from the last gives the first, and backward from the
  // first gives the last.
  size_t i = it == stops.end() ? (backwards ? n - 1 : 0)
                               : (backwards ? (static_cast<size_t>(it - stops.begin()) + n - 1) % n
                                            : (static_cast<size_t>(it - stops.begin()) + 1) % n);
  GotoDlgCtrl(stops[i]->Id());
}

bool Dialog::PreTranslateMessage(Message& m) {
  if (m.id != WM_KEYDOWN) return false;
  // Keys belong to this dialog only when aimed at it or one of its controls.
  Window* target = FromHandle(m.window);
  // Key presses for other top-level windows pass on untouched.
  if (!target || target->TopLevel() != this) return false;
  switch (m.wParam) {
    case VK_TAB:
      // From the control the key is aimed at: an on-screen key that took the
      // focus posts the Tab for the field it types into.
      NextDlgCtrlFrom(target->Handle(), false);
      return true;
    case VK_RETURN: {
      auto* edit = dynamic_cast<Edit*>(target);
      // A multi-line edit keeps Enter for a new line.
      if (edit && (edit->Style() & ES_MULTILINE)) return false;
      auto* button = dynamic_cast<Button*>(target);
      // A focused plain push button clicks itself. Otherwise the first visible, enabled default
      // push button is clicked, and failing that, IDOK is sent as a command.
      if (button && button->Kind() == BS_PUSHBUTTON) {
        button->Click();
        return true;
      }
      for (Window* c : Children()) {
        auto* b = dynamic_cast<Button*>(c);
        if (b && b->Kind() == BS_DEFPUSHBUTTON && b->IsVisible() && b->IsEnabled()) {
          b->Click();
          return true;
        }
      }
      HandleMessage(WM_COMMAND, MakeWParam(IDOK, 0), 0);
      return true;
    }
    case VK_ESCAPE:
      // Escape acts as an IDCANCEL command.
      HandleMessage(WM_COMMAND, MakeWParam(IDCANCEL, 0), 0);
      return true;
    default:
      return false;
  }
}

// True when no visible push button carries IDOK or IDCANCEL, so the dialog has no button of its
// own that closes it.
bool Dialog::TakesCaptionOk() const {
  for (Window* c : Children()) {
    auto* b = dynamic_cast<Button*>(c);
    const bool leaves = c->Id() == IDOK || c->Id() == IDCANCEL;
    if (b && leaves && (b->Kind() == BS_PUSHBUTTON || b->Kind() == BS_DEFPUSHBUTTON) && b->IsVisible()) return false;
  }
  return true;
}

bool Dialog::OnCtlColor(Window&, CtlColors&) {
  // The default leaves the colours as given and returns false.
  return false;
}

LResult Dialog::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  switch (msg) {
    case WM_INITDIALOG:
      // The result tells DoModal and CreateModeless whether to set the default focus.
      return OnInitDialog() ? 1 : 0;
    case WM_CLOSE:
      // Closing the window counts as Cancel.
      OnCancel();
      return 0;
    case WM_SETTINGCHANGE: {
      // The base handler runs first. Then the controls move to the sideways or normal places for
      // the new screen turn, and the dialog itself is placed again.
      LResult r = Window::WindowProc(msg, w, l);
      if (sidewaysId_ && template_) {
        const DialogTemplate* t = IsSideways() ? FindDialogTemplate(sidewaysId_) : template_;
        if (t) ApplyTemplateRects(*t);
      }
      Move(maximized_ ? WorkArea() : PopupRect());
      return r;
    }
    default:
      break;
  }
  return Window::WindowProc(msg, w, l);
}

bool Dialog::HandleCommand(WParam w, LParam) {
  switch (LowWord(w)) {
    case IDOK:
      OnOK();
      return true;
    case IDCANCEL:
      OnCancel();
      return true;
    default:
      return false;
  }
}

void Dialog::OnPaint() {
  PaintDC dc(*this);
  if (!dc.IsValid()) return;
  // Only the area to repaint is filled with the background before Draw paints over it.
  dc.FillSolidRect(dc.PaintRect(), background_);
  Draw(dc);
  // A box over another window needs an edge to stand apart from it.
  if (!maximized_) dc.FrameRect(ClientRect(), Brush(0x000000));
}

}  // namespace platform::ui
