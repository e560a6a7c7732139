// The quote client Velquor: single-instance check, then the application's
// start (sign-in, then the main quote dialog).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/automation/DeviceShell.h"
#include "platform/automation/EndSignals.h"
#include "platform/base/CodePage.h"
#include "resources/VelquorResources.h"
#include "screens/AboutDlg.h"
#include "screens/CMain.h"
#include "session/CodeTable.h"
#include "session/QuoteApp.h"
#include "session/QuoteLoginDlg.h"

// Every startup failure prints its reason to stderr and ends with status 1. The end signals are
// taken first, then the device shell, and only then the application.
int main() {
  resources::RegisterVelquorResources();
  std::string error;
  // The program's end signals are its own, taken before anything else starts.
  platform::EndSignalsScope endSignals(&error);
  if (!endSignals.Ok()) {
    std::fprintf(stderr, "Velquor: %s\n", error.c_str());
    return 1;
  }
  platform::DeviceShellScope shell("Velquor", &error);
  if (!shell.Ok()) {
    std::fprintf(stderr, "Velquor: %s\n", error.c_str());
    return 1;
  }
  session::QuoteAppRunners runners;
  runners.runAbout = [] { screens::CAboutDLG::Run(); };
  // Copies the session globals into a MainSession and runs the main dialog modally on the code
  // table that the application hands in.
  runners.runMainDialog = [](session::CCodeTable& codes) {
    screens::MainSession s;
    s.appDir = session::g_strAppDir;
    s.serverAddress = session::g_strServerAddr;
    s.serverPort = static_cast<uint16_t>(session::g_nServerPort);
    s.userName = session::g_strUserName;
    s.password = session::g_strPassword;
    s.extraText = session::g_strExtraText;
    s.clientValue = session::g_nClientValue;
    // Only the first g_nMarketCount ids are copied, capped at the list's size so that a larger
    // count cannot read past its end: a count of 5 with 3 ids copies 3.
    s.marketIds.assign(
        session::g_pMarketIds.begin(),
        session::g_pMarketIds.begin() + std::min<size_t>(session::g_nMarketCount, session::g_pMarketIds.size()));
    // The news server comes from VELQUOR_NEWS_SERVER, read as UTF-8, only when that variable is
    // set; otherwise the field keeps its default.
    if (const char* news = std::getenv("VELQUOR_NEWS_SERVER")) s.newsServer = platform::Utf8ToWide(news);
    s.storeSessionId = [](int32_t id) { session::g_nSessionId.store(id); };
    s.showHelp = [] { session::CQuoteLoginDlg::OnHelpTopics(); };
    s.showAbout = [] { session::CQuoteLoginDlg::OnAbout(); };
    screens::CMain dialog(&codes, std::move(s));
    dialog.DoModal();
  };
  session::CQuoteApp app(std::move(runners));
  // When CheckSingleInstance fails, the program ends with status 0 and InitInstance never runs.
  if (!app.CheckSingleInstance()) return 0;
  app.InitInstance();
  return platform::EndSignals::ExitCode(0);
}
