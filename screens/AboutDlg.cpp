#include "screens/AboutDlg.h"

#include <string>

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "session/QuoteApp.h"

namespace screens {

CAboutDLG::CAboutDLG(platform::ui::Window* parent) : Dialog(IDD_ABOUT, parent) {
  SetSidewaysTemplate(IDD_ABOUT_SIDEWAYS);
}

void CAboutDLG::Run() {
  CAboutDLG dlg;
  dlg.DoModal();
}

bool CAboutDLG::OnInitDialog() {
  ShowMaximized();
  std::string text;
  // A missing or empty file leaves the box empty.
  if (platform::ReadWholeFile(session::DataPath(u"About.txt"), text) && !text.empty()) {
    // Text ends at a zero byte, as a zero-terminated read would show it.
    if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
    SetDlgItemText(IDC_ABOUT_TEXT, platform::MultiByteToWide(platform::kCpAnsi, text));
  }
  return true;
}

}  // namespace screens
