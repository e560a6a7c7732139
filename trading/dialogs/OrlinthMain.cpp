// The trading client Orlinth: single-instance check, then the application's
// start (sign-in).
#include <cstdio>
#include <string>

#include "platform/automation/DeviceShell.h"
#include "platform/automation/EndSignals.h"
#include "resources/OrlinthQueryResources.h"
#include "resources/OrlinthResources.h"
#include "trading/dialogs/TradeApp.h"

int main(int argc, char** argv) {
  resources::RegisterOrlinthResources();
  resources::RegisterOrlinthQueryResources();
  std::string error;
  // The program's end signals are its own, taken before anything else starts.
  platform::EndSignalsScope endSignals(&error);
  if (!endSignals.Ok()) {
    std::fprintf(stderr, "Orlinth: %s\n", error.c_str());
    return 1;
  }
  platform::DeviceShellScope shell("Orlinth", &error);
  if (!shell.Ok()) {
    std::fprintf(stderr, "Orlinth: %s\n", error.c_str());
    return 1;
  }
  trading::CTradeApp app;
  if (!app.CheckSingleInstance()) return 0;
  app.InitInstance(argc, argv);
  return platform::EndSignals::ExitCode(0);
}
