// The quote client Velquor: single-instance check, then the application's
// start (sign-in, then the main quote dialog).
#include <cstdio>
#include <string>

#include "platform/automation/DeviceShell.h"
#include "resources/VelquorResources.h"
#include "screens/AboutDlg.h"
#include "session/CodeTable.h"
#include "session/QuoteApp.h"

int main() {
  resources::RegisterVelquorResources();
  std::string error;
  platform::DeviceShellScope shell("Velquor", &error);
  if (!shell.Ok()) {
    std::fprintf(stderr, "Velquor: %s\n", error.c_str());
    return 1;
  }
  session::QuoteAppRunners runners;
  runners.runAbout = [] { screens::CAboutDLG::Run(); };
  // The main quote dialog joins here once it exists; until then a successful
  // sign-in ends the program.
  runners.runMainDialog = [](session::CCodeTable&) {};
  session::CQuoteApp app(std::move(runners));
  if (!app.CheckSingleInstance()) return 0;
  app.InitInstance();
  return 0;
}
