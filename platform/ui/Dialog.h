#pragma once
// Dialogs built from templates, run modally in nested loops or shown
// modeless. Programs derive from Dialog, register handlers in the
// constructor and override OnInitDialog, OnOK, OnCancel, DoDataExchange and
// OnCtlColor as needed:
//
//   class CQuoteLoginDlg : public Dialog {
//    public:
//     CQuoteLoginDlg() : Dialog(102) {
//       BindControl(1009, saveBox_);
//       OnControl(1000, BN_CLICKED, &CQuoteLoginDlg::OnLogin);
//       OnCommand(1025, &CQuoteLoginDlg::OnAbout);
//     }
//   };
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Window.h"

namespace platform::ui {

class Dialog;

// Data exchange between controls and members; on save a bad value stops the
// exchange with the framework's error box and puts the focus on the control.
class DataExchange {
 public:
  DataExchange(Dialog& dialog, bool save) : dialog_(dialog), save_(save) {}
  bool IsSaving() const { return save_; }
  bool Failed() const { return failed_; }
  void Text(int id, WString& value);
  void Int(int id, int& value);
  void Check(int id, int& value);       // BST_ state of a check box
  void Radio(int firstId, int& index);  // index within the group that starts at firstId, -1 for none

 private:
  Dialog& dialog_;
  bool save_;
  bool failed_ = false;
};

// Which colour request a control makes. Static controls make the static
// request, and so do check boxes and radio buttons: a dialog that colours its
// statics colours those with them.
enum class CtlColorType { Static };

// Colours a dialog gives a control when it paints (WM_CTLCOLOR).
struct CtlColors {
  CtlColorType type = CtlColorType::Static;
  COLORREF text = 0x000000;
  COLORREF background = 0xFFFFFF;  // behind the text when not transparent
  bool transparentText = false;
  std::optional<COLORREF> brush;  // fills the control first; none: the dialog's background
};

class Dialog : public Window {
 public:
  explicit Dialog(int templateId, Window* parent = nullptr);
  explicit Dialog(const DialogTemplate& t, Window* parent = nullptr);
  ~Dialog() override;

  // Runs the dialog modally; returns the code given to EndDialog, or -1 when
  // the template is missing or the window cannot be made.
  int DoModal();
  // Shows it without a loop of its own.
  bool CreateModeless();
  void EndDialog(int result);
  bool IsEnding() const { return ended_; }
  bool IsModalBox() const override { return modalBox_; }

  // Before DoModal: this object stands for the template's control of that id
  // (it must be of the template's kind), e.g. a list drawn by its owner.
  void BindControl(int id, Window& control);
  // Controls move to this template's rectangles when the screen is sideways.
  void SetSidewaysTemplate(int id);
  // Covers the work area, and keeps doing so when the screen turns.
  void ShowMaximized();

  Window* GetDlgItem(int id) const;
  template <class T>
  T* Item(int id) const {
    return dynamic_cast<T*>(GetDlgItem(id));
  }
  void SetDlgItemText(int id, const WString& text);
  WString GetDlgItemText(int id) const;
  void SetDlgItemInt(int id, int value);
  std::optional<int> GetDlgItemInt(int id) const;
  void CheckDlgButton(int id, int state);
  int IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int firstId, int lastId, int checkId);
  void GotoDlgCtrl(int id);
  void NextDlgCtrl(bool backwards);

  // Runs DoDataExchange; false when a value was refused.
  bool UpdateData(bool save);

  bool PreTranslateMessage(Message& m) override;
  // A dialog with no OK or Cancel button of its own is left by the title band's "ok".
  bool TakesCaptionOk() const override;
  // Asks the dialog how a control is coloured; colors.type tells the request.
  virtual bool OnCtlColor(Window& control, CtlColors& colors);
  COLORREF BackgroundColor() const { return background_; }
  void SetBackgroundColor(COLORREF c);

 protected:
  virtual bool OnInitDialog() { return true; }
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(DataExchange&) {}

  LResult WindowProc(std::uint32_t msg, WParam w, LParam l) override;
  bool HandleCommand(WParam w, LParam l) override;
  void OnPaint() override;

 private:
  bool Build();
  void ApplyTemplateRects(const DialogTemplate& t);
  std::vector<Window*> TabStops() const;
  // The next (previous) tab stop after `from`, or after the focus when
  // `from` is none of them.
  void NextDlgCtrlFrom(WindowHandle from, bool backwards);
  // Where a dialog that does not cover the work area stands: its template's
  // size, centred on the work area.
  Rect PopupRect() const;

  const DialogTemplate* template_ = nullptr;
  int templateId_ = 0;
  int sidewaysId_ = 0;
  Window* parentWindow_ = nullptr;
  std::vector<std::pair<int, Window*>> bound_;
  std::vector<std::unique_ptr<Window>> owned_;
  bool ended_ = false;
  bool modalBox_ = false;  // inside DoModal, over another window
  int result_ = 0;
  bool maximized_ = false;
  COLORREF background_ = 0xFFFFFF;
};

}  // namespace platform::ui
