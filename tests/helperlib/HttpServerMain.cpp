// The loopback HTTP server as a program, for the test that loads the library
// from C: prints "LISTENING <port>" once it accepts and serves until SIGTERM.
#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>

#include "LoopbackHttpServer.h"

int main() {
  // Ends with the test that started it, even when that test crashes.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  pashlettest::LoopbackHttpServer server;
  if (!server.Start()) {
    std::fprintf(stderr, "http server: cannot listen\n");
    return 1;
  }
  std::printf("LISTENING %d\n", server.Port());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  server.Stop();
  return 0;
}
