/*
 * Holds the process-wide session values and runs the quote program's start. It sets the program
 * folder, shows the sign-in dialog over a fresh code table, and on OK hands that table to the
 * main-dialog runner. The runners are also copied into a static, so that Runners() works without
 * the app object.
 */
#include "session/QuoteApp.h"

#include "platform/base/CodePage.h"
#include "platform/base/Files.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiTypes.h"
#include "session/CodeTable.h"
#include "session/QuoteLoginDlg.h"
#include "session/QuoteMessages.h"

namespace session {

platform::WString g_strAppDir;
platform::WString g_strServerAddr;
int g_nServerPort = 0;
platform::WString g_strUserName;
platform::WString g_strPassword;
platform::WString g_strExtraText;
std::atomic<int32_t> g_nSessionId{0};
uint16_t g_nMarketCount = 0;
std::vector<uint16_t> g_pMarketIds;
// Any fixed value serves; the servers only echo it.
int32_t g_nClientValue = kQuoteClientValue;

namespace {

QuoteAppRunners g_runners;

}  // namespace

// Joins with a backslash: folder D and name X.dat give D\X.dat.
platform::WString DataPath(platform::WStringView name) {
  platform::WString p = g_strAppDir;
  p += u'\\';
  p += name;
  return p;
}

CQuoteApp::CQuoteApp(QuoteAppRunners runners) : runners_(std::move(runners)) {
  g_runners = runners_;
}

const QuoteAppRunners& CQuoteApp::Runners() {
  return g_runners;
}

bool CQuoteApp::InitInstance() {
  // The program folder: the module path cut at its last separator.
  g_strAppDir = platform::ProgramFolder();
  CCodeTable table;
  int result = 0;
  {
    // The sign-in dialog is destroyed before the main dialog runs; the table outlives it.
    CQuoteLoginDlg login(table);
    result = login.DoModal();
  }
  if (result == platform::ui::IDOK && runners_.runMainDialog) runners_.runMainDialog(table);
  // Always false, and reached only after the main dialog, if one ran, has returned.
  return false;
}

}  // namespace session
