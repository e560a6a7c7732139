// vq-quote-server: the quote test server as a program.
//
// Prints "LISTENING <port>" and then "CONTROL <port>" on standard output as
// its first two lines, serves until SIGTERM or SIGINT, and exits 0 after a
// clean stop (2 on a bad command line, 1 when it cannot listen).
#include <signal.h>

#include <cstdio>
#include <string>

#include "sim/quote-server/QuoteServer.h"

namespace {

sim::QuoteServer* g_server = nullptr;

void OnSignal(int) {
  // Only an event Set (one eventfd write, errno kept): safe inside a signal
  // handler.
  if (g_server) g_server->RequestStop();
}

}  // namespace

int main(int argc, char** argv) {
  sim::ServerOptions options;
  std::string error;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help") {
      std::fputs(sim::Usage().c_str(), stdout);
      return 0;
    }
  }
  if (!sim::ParseCommandLine(argc, argv, options, error)) {
    std::fprintf(stderr, "vq-quote-server: %s\n%s", error.c_str(), sim::Usage().c_str());
    return 2;
  }
  sim::QuoteServer server(options);
  if (!server.Start(error)) {
    std::fprintf(stderr, "vq-quote-server: %s\n", error.c_str());
    return 1;
  }
  g_server = &server;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::printf("LISTENING %u\n", static_cast<unsigned>(server.Port()));
  std::printf("CONTROL %u\n", static_cast<unsigned>(server.ControlPort()));
  std::fflush(stdout);
  server.Run();
  g_server = nullptr;
  if (!options.quiet) std::fprintf(stderr, "quote-server: stopped\n");
  return 0;
}
