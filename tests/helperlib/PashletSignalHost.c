/* A program that loads the helper library as a host does (dlopen, dlsym) and
 * handles SIGTERM its own way:
 *
 *   pashlet_signal_host handler|ignore|default
 *
 *   handler  its own handler, installed as Python installs its handlers (no
 *            SA_RESTART); it prints "own handler ran" for each signal
 *   ignore   SIGTERM ignored
 *   default  SIGTERM's default action: the program ends
 *
 * It first takes a network namespace of its own where it can, so that it
 * has no default route, as a host on a machine without a network, and
 * prints "ready no-route" (or "ready route" when it still has one). Then it
 * takes lines on its standard input:
 *
 *   connect N   calls ConnectGPRS(N) on a thread of its own, as a host's
 *               worker would, and prints "connect returned R" when it returns
 *   quit        ends with 0 (also at the end of its input) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*ConnectGprsFn)(int);

static int handlerPipe[2] = {-1, -1};
static ConnectGprsFn connectGprs;
static pthread_mutex_t outMutex = PTHREAD_MUTEX_INITIALIZER;

static void Say(const char* line) {
  pthread_mutex_lock(&outMutex);
  printf("%s\n", line);
  fflush(stdout);
  pthread_mutex_unlock(&outMutex);
}

static void OnTerm(int sig) {
  const int saved = errno;
  const unsigned char code = (unsigned char)sig;
  if (write(handlerPipe[1], &code, 1) < 0) {
  }
  errno = saved;
}

/* Whether /proc/net/route holds a default route that is up. */
static int HasDefaultRoute(void) {
  FILE* f = fopen("/proc/net/route", "r");
  if (!f) return 0;
  char line[512];
  int found = 0;
  if (fgets(line, sizeof line, f)) {
    char iface[64];
    unsigned long destination, gateway, flags, mask;
    int refs, use, metric;
    while (fgets(line, sizeof line, f)) {
      if (sscanf(line, "%63s %lx %lx %lx %d %d %d %lx", iface, &destination, &gateway, &flags, &refs, &use, &metric,
                 &mask) == 8 &&
          destination == 0 && mask == 0 && (flags & 1) && strcmp(iface, "lo") != 0)
        found = 1;
    }
  }
  fclose(f);
  return found;
}

struct Call {
  pthread_t thread;
  int destination;
  int running;
};

static void* RunConnect(void* arg) {
  struct Call* call = arg;
  const int result = connectGprs(call->destination);
  char line[64];
  snprintf(line, sizeof line, "connect returned %d", result);
  Say(line);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (pipe2(handlerPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 2;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  if (strcmp(argv[1], "handler") == 0) {
    action.sa_handler = OnTerm;
  } else if (strcmp(argv[1], "ignore") == 0) {
    action.sa_handler = SIG_IGN;
  } else if (strcmp(argv[1], "default") == 0) {
    action.sa_handler = SIG_DFL;
  } else {
    return 2;
  }
  if (sigaction(SIGTERM, &action, NULL) != 0) return 2;

  /* Without a network of its own the dialog still shows; only the status it
   * shows differs. */
  if (unshare(CLONE_NEWNET) != 0) fprintf(stderr, "no network namespace: %s\n", strerror(errno));

  void* library = dlopen(PASHLET_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 3;
  }
  void* found = dlsym(library, "ConnectGPRS");
  if (!found) return 3;
  memcpy(&connectGprs, &found, sizeof found); /* as POSIX allows */
  Say(HasDefaultRoute() ? "ready route" : "ready no-route");

  struct Call call = {0};
  char buffer[256];
  size_t used = 0;
  for (;;) {
    struct pollfd fds[2] = {{0, POLLIN, 0}, {handlerPipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 4;
    }
    unsigned char code;
    while (read(handlerPipe[0], &code, 1) == 1) Say("own handler ran");
    if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = read(0, buffer + used, sizeof buffer - 1 - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += (size_t)n;
    buffer[used] = 0;
    char* nl;
    while ((nl = strchr(buffer, '\n')) != NULL) {
      *nl = 0;
      int destination;
      if (sscanf(buffer, "connect %d", &destination) == 1) {
        if (call.running) pthread_join(call.thread, NULL);
        call.destination = destination;
        call.running = pthread_create(&call.thread, NULL, RunConnect, &call) == 0;
      } else if (strcmp(buffer, "quit") == 0) {
        if (call.running) pthread_join(call.thread, NULL);
        return 0;
      }
      used -= (size_t)(nl + 1 - buffer);
      memmove(buffer, nl + 1, used + 1);
    }
    if (used == sizeof buffer - 1) used = 0; /* a line too long: dropped */
  }
  if (call.running) pthread_join(call.thread, NULL);
  return 0;
}
