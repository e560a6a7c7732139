// The trading client Orlinth: single-instance check, then the application's
// start (sign-in).
#include <cstdio>
#include <string>

#include "platform/automation/DeviceShell.h"
#include "resources/OrlinthQueryResources.h"
#include "resources/OrlinthResources.h"
#include "trading/dialogs/TradeApp.h"

int main(int argc, char** argv) {
  resources::RegisterOrlinthResources();
  resources::RegisterOrlinthQueryResources();
  std::string error;
  platform::DeviceShellScope shell("Orlinth", &error);
  if (!shell.Ok()) {
    std::fprintf(stderr, "Orlinth: %s\n", error.c_str());
    return 1;
  }
  trading::CTradeApp app;
  if (!app.CheckSingleInstance()) return 0;
  app.InitInstance(argc, argv);
  return platform::DeviceShell::ExitCode(0);
}
