/* Loads the helper library as a C host does (dlopen, dlsym), checks that it
 * exports exactly its seven functions, unloads it (nothing of it stays
 * mapped or running), loads it again and calls every export. Started
 * programs (the loopback HTTP server, the automation demo) are waited for
 * until they answer and stopped by their process ids, also on failure. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <uchar.h>
#include <unistd.h>

#include "helperlib/Pashlet.h"

/* Passed to posix_spawn, so each child started by StartChild gets the environment as it is at that
   moment, including every variable main and TestCallApp set with setenv. */
extern char** environ;

/* Counters shared by every CHECK; main prints both at the end and returns 1 when any check failed. */
static int failures = 0;
static int checks = 0;

/* Counts each evaluation and, on a false condition, prints file, line, the condition's text and a
   printf-style message. It never stops the run: callers that cannot go on after a failure return
   by themselves. */
#define CHECK(cond, ...)                                         \
  do {                                                           \
    ++checks;                                                    \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: %s: ", __FILE__, __LINE__, #cond); \
      fprintf(stderr, __VA_ARGS__);                              \
      fprintf(stderr, "\n");                                     \
      ++failures;                                                \
    }                                                            \
  } while (0)

/* ---- the library's functions, found by name ---- */

typedef int (*CallAppFn)(const char16_t*, char16_t*);
typedef void (*CloseGprsFn)(void);
typedef int (*ConnectGprsFn)(int);
typedef int (*GetLineInfoFn)(void*, uint32_t);
typedef uint32_t (*GetUrlBufferFn)(const char16_t*, void*, uint32_t);
typedef int (*IsIncludeFn)(const char16_t*, const char16_t*);
typedef void (*SendKeyFn)(int);

/* The order matters: Load copies found[i] into the Library fields by index (0 is CallApp, 6 is
   SendKey), and CheckExactExports counts matches per index. kExportCount must equal the number of
   names here. */
static const char* const kExports[] = {"CallApp",      "CloseGPRS", "ConnectGPRS", "GetLineInfo",
                                       "GetUrlBuffer", "IsInclude", "SendKey"};
enum { kExportCount = 7 };

/* The dlopen handle plus one pointer per export, filled only by Load. */
struct Library {
  void* handle;
  CallAppFn callApp;
  CloseGprsFn closeGprs;
  ConnectGprsFn connectGprs;
  GetLineInfoFn getLineInfo;
  GetUrlBufferFn getUrlBuffer;
  IsIncludeFn isInclude;
  SendKeyFn sendKey;
};

/* Returns 1 only when dlopen and all seven dlsym lookups succeed. RTLD_NOW resolves every
   undefined symbol at load time, so a missing dependency fails here rather than at the first call. */
static int Load(struct Library* lib) {
  /* Zeroed first so that every function pointer is NULL when a lookup fails partway. */
  memset(lib, 0, sizeof *lib);
  lib->handle = dlopen(PASHLET_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  CHECK(lib->handle != NULL, "dlopen: %s", dlerror());
  if (!lib->handle) return 0;
  void* found[kExportCount];
  for (int i = 0; i < kExportCount; ++i) {
    found[i] = dlsym(lib->handle, kExports[i]);
    CHECK(found[i] != NULL, "dlsym %s", kExports[i]);
    if (!found[i]) return 0;
  }
  /* Object pointers to function pointers: through memcpy, as POSIX allows. */
  memcpy(&lib->callApp, &found[0], sizeof(void*));
  memcpy(&lib->closeGprs, &found[1], sizeof(void*));
  memcpy(&lib->connectGprs, &found[2], sizeof(void*));
  memcpy(&lib->getLineInfo, &found[3], sizeof(void*));
  memcpy(&lib->getUrlBuffer, &found[4], sizeof(void*));
  memcpy(&lib->isInclude, &found[5], sizeof(void*));
  memcpy(&lib->sendKey, &found[6], sizeof(void*));
  return 1;
}

/* ---- small helpers ---- */

static double Now(void) {
  /* CLOCK_MONOTONIC, so deadlines built from Now() do not move when the wall clock is set; the
     result is seconds as a double. */
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

/* ASCII to UTF-16 into a static ring of buffers. */
static const char16_t* U16(const char* s) {
  /* Eight buffers used in turn: up to eight results stay valid at once, and the ninth call
     overwrites the first. Input is cut at 511 characters, and each byte is widened as it is, so
     only ASCII input keeps its meaning. */
  static char16_t ring[8][512];
  static int next = 0;
  char16_t* out = ring[next++ % 8];
  size_t i = 0;
  for (; s[i] && i < 511; ++i) out[i] = (unsigned char)s[i];
  out[i] = 0;
  return out;
}

/* One /proc/self/task entry per thread of this process; "." and ".." are skipped. Returns -1 when
   the directory cannot be read. */
static int ThreadCount(void) {
  DIR* d = opendir("/proc/self/task");
  if (!d) return -1;
  int n = 0;
  struct dirent* e;
  while ((e = readdir(d)) != NULL)
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

/* 1 when any mapping line names a path ending in /Pashlet.so, 0 when none does, -1 when the maps
   file cannot be opened (which then fails the "== 0" checks). */
static int LibraryMapped(void) {
  FILE* f = fopen("/proc/self/maps", "r");
  if (!f) return -1;
  char line[4096];
  int mapped = 0;
  while (fgets(line, sizeof line, f))
    if (strstr(line, "/Pashlet.so")) mapped = 1;
  fclose(f);
  return mapped;
}

/* Waits (bounded) until the thread count falls to `want`: threads end
 * asynchronously after they were told to stop and joined. */
static int ThreadsSettleAt(int want) {
  /* Polls every 10 ms for up to 10 s, then checks once more after the deadline. */
  double deadline = Now() + 10;
  while (Now() < deadline) {
    if (ThreadCount() <= want) return 1;
    struct timespec t = {0, 10 * 1000 * 1000};
    nanosleep(&t, NULL);
  }
  return ThreadCount() <= want;
}

/* The names the library's dynamic symbol table defines (functions and
 * objects, global or weak), compared with the seven exports. */
static void CheckExactExports(void) {
  /* Reads the file's own ELF tables instead of asking the loader, so it sees every defined dynamic
     symbol, not only the names looked up by dlsym. */
  int fd = open(PASHLET_LIBRARY, O_RDONLY | O_CLOEXEC);
  CHECK(fd >= 0, "open library");
  if (fd < 0) return;
  struct stat st;
  fstat(fd, &st);
  /* The whole file is mapped read-only; closing the descriptor right after is fine because the
     mapping stays valid until munmap. */
  const unsigned char* base = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  CHECK(base != MAP_FAILED, "mmap library");
  if (base == MAP_FAILED) return;
  const Elf64_Ehdr* eh = (const Elf64_Ehdr*)base;
  /* Only reported: parsing goes on as a 64-bit ELF either way. */
  CHECK(memcmp(eh->e_ident, ELFMAG, SELFMAG) == 0 && eh->e_ident[EI_CLASS] == ELFCLASS64, "not a 64-bit ELF");
  const Elf64_Shdr* sh = (const Elf64_Shdr*)(base + eh->e_shoff);
  int seen[kExportCount] = {0};
  int others = 0;
  for (int i = 0; i < eh->e_shnum; ++i) {
    if (sh[i].sh_type != SHT_DYNSYM) continue;
    const Elf64_Sym* sym = (const Elf64_Sym*)(base + sh[i].sh_offset);
    /* A dynsym section's sh_link names the section of its string table; st_name is an offset into
       it. */
    const char* names = (const char*)(base + sh[sh[i].sh_link].sh_offset);
    size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
    for (size_t k = 0; k < count; ++k) {
      /* Undefined entries are the library's imports, not its exports. */
      if (sym[k].st_shndx == SHN_UNDEF) continue;
      int bind = ELF64_ST_BIND(sym[k].st_info);
      /* Local symbols are not visible to a host; global, weak and GNU-unique ones are. */
      if (bind != STB_GLOBAL && bind != STB_WEAK && bind != STB_GNU_UNIQUE) continue;
      const char* name = names + sym[k].st_name;
      int known = 0;
      /* known becomes the new count, which is at least 1; seen keeps counting so that a name
         defined twice is caught by the "== 1" check below. */
      for (int e = 0; e < kExportCount; ++e)
        if (strcmp(name, kExports[e]) == 0) known = ++seen[e];
      if (!known) {
        fprintf(stderr, "unexpected export: %s\n", name);
        ++others;
      }
    }
  }
  for (int e = 0; e < kExportCount; ++e) CHECK(seen[e] == 1, "%s exported %d times", kExports[e], seen[e]);
  CHECK(others == 0, "%d further exports", others);
  munmap((void*)base, (size_t)st.st_size);
}

/* ---- child programs ---- */

struct Child {
  /* pid is -1 when no child runs; out is the read end of the pipe on the child's standard output;
     buffer holds `used` bytes read but not yet returned as lines. */
  pid_t pid;
  int out;
  char buffer[4096];
  size_t used;
};

static int StartChild(struct Child* c, const char* program) {
  memset(c, 0, sizeof *c);
  c->pid = -1;
  int fds[2];
  /* Both ends are close-on-exec so the child inherits neither as such; it gets the write end only
     through the dup2 below, whose copy on descriptor 1 does not carry the flag. */
  if (pipe2(fds, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  char* argv[] = {(char*)program, NULL};
  int rc = posix_spawn(&c->pid, program, &fa, NULL, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  /* The parent drops its write end so that only the child holds one; reads then see end of file
     once the child exits. */
  close(fds[1]);
  c->out = fds[0];
  if (rc != 0) c->pid = -1;
  return rc == 0;
}

/* One line of the child's output within the time-out. */
static int ReadChildLine(struct Child* c, char* line, size_t size, int timeoutMs) {
  /* Returns the first complete line from the buffer, cut to size-1 characters, and drops it with
     its newline. Example: "LISTENING 8080\nX" with used 16 gives n 14, copies 14 characters, moves
     the 1 byte "X" to the front and leaves used at 1. Returns 0 on time-out, end of file, a read
     error, or a full 4096-byte buffer without a newline. */
  double deadline = Now() + timeoutMs / 1000.0;
  for (;;) {
    char* nl = memchr(c->buffer, '\n', c->used);
    if (nl) {
      size_t n = (size_t)(nl - c->buffer);
      size_t copy = n < size - 1 ? n : size - 1;
      memcpy(line, c->buffer, copy);
      line[copy] = 0;
      memmove(c->buffer, nl + 1, c->used - n - 1);
      c->used -= n + 1;
      return 1;
    }
    int left = (int)((deadline - Now()) * 1000);
    if (left <= 0 || c->used == sizeof c->buffer) return 0;
    struct pollfd p = {c->out, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) return 0;
    ssize_t n = read(c->out, c->buffer + c->used, sizeof c->buffer - c->used);
    if (n <= 0) return 0;
    c->used += (size_t)n;
  }
}

/* SIGTERM first, then waitpid every 10 ms for up to 10 s, then SIGKILL and a blocking wait; either
   way the child is reaped. Setting pid and out to -1 makes a second call do nothing. */
static void StopChild(struct Child* c) {
  if (c->pid > 0) {
    kill(c->pid, SIGTERM);
    double deadline = Now() + 10;
    int status;
    while (waitpid(c->pid, &status, WNOHANG) == 0) {
      if (Now() > deadline) {
        kill(c->pid, SIGKILL);
        waitpid(c->pid, &status, 0);
        break;
      }
      struct timespec t = {0, 10 * 1000 * 1000};
      nanosleep(&t, NULL);
    }
    c->pid = -1;
  }
  if (c->out >= 0) close(c->out);
  c->out = -1;
}

/* ---- automation channel ---- */

static int ConnectUnix(const char* path) {
  /* The path is cut to fit sun_path; returns the connected descriptor or -1. */
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un a;
  memset(&a, 0, sizeof a);
  a.sun_family = AF_UNIX;
  snprintf(a.sun_path, sizeof a.sun_path, "%s", path);
  if (connect(fd, (struct sockaddr*)&a, sizeof a) == 0) return fd;
  close(fd);
  return -1;
}

/* The program answers once its channel accepts: connects again and again
 * until it does or the deadline passes. */
static int ConnectWhenAnswering(const char* path, int timeoutMs) {
  /* Retries every 20 ms: connect fails until the program has created and bound its socket. */
  double deadline = Now() + timeoutMs / 1000.0;
  while (Now() < deadline) {
    int fd = ConnectUnix(path);
    if (fd >= 0) return fd;
    struct timespec t = {0, 20 * 1000 * 1000};
    nanosleep(&t, NULL);
  }
  return -1;
}

/* Sends one request and reads its one-line answer into `reply`. */
static int Ask(int fd, const char* request, char* reply, size_t size) {
  char line[512];
  int n = snprintf(line, sizeof line, "%s\n", request);
  /* MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end the
     test. */
  if (send(fd, line, (size_t)n, MSG_NOSIGNAL) != n) return 0;
  size_t used = 0;
  double deadline = Now() + 15;
  /* Reads one byte at a time so that nothing after the newline, which would belong to the next
     answer, is taken from the socket. The newline is not stored; the whole answer must arrive
     within 15 s. */
  while (used < size - 1) {
    int left = (int)((deadline - Now()) * 1000);
    struct pollfd p = {fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return 0;
    ssize_t got = recv(fd, reply + used, 1, 0);
    if (got <= 0) return 0;
    if (reply[used] == '\n') break;
    ++used;
  }
  reply[used] = 0;
  return 1;
}

/* The handle of the top-level window with that title in a "windows" answer, or 0. */
static long WindowWithTitle(const char* reply, const char* title) {
  /* A text search, not a JSON parse: it takes the last "handle": before the matching title, so the
     handle must come before the title in the same object. Example:
     [{"handle":5,"title":"A"},{"handle":7,"title":"B"}] with title B gives 7. */
  char key[256];
  snprintf(key, sizeof key, "\"title\":\"%s\"", title);
  const char* at = strstr(reply, key);
  if (!at) return 0;
  const char* h = NULL;
  for (const char* p = reply; p < at; ++p)
    if (strncmp(p, "\"handle\":", 9) == 0) h = p + 9;
  return h ? strtol(h, NULL, 10) : 0;
}

/* The first selected row of control `id` in a "tree" answer, -1 for none. */
static int Selection(const char* reply, int id) {
  /* The comma after the number keeps id 106 from matching "id":1060. Returns -2 when the control
     or its selection array is absent, -1 for an empty array, otherwise the first number, so
     "selection":[1,3] gives 1. */
  char key[64];
  snprintf(key, sizeof key, "\"id\":%d,", id);
  const char* at = strstr(reply, key);
  if (!at) return -2;
  const char* s = strstr(at, "\"selection\":[");
  if (!s) return -2;
  s += strlen("\"selection\":[");
  return *s == ']' ? -1 : atoi(s);
}

/* ---- the exports ---- */

static void TestIsInclude(const struct Library* lib) {
  static const struct {
    const char16_t* text;
    const char16_t* pattern;
    int expected;
  } kCases[] = {
      {u"黄金", u"HJ", 1},
      {u"黄金", u"H", 1},
      {u"黄金", u"HX", 0},
      {u"abc", u"AB", 1},
      {u"abc", u"ab", 0},  /* initials are upper case; the comparison is not folded */
      {u"a b", u"AB", 1},  /* a space adds nothing */
      {u"银行", u"YX", 1}, /* no special readings */
      {u"银行", u"YH", 0},
      {u"哦", u"N", 1}, /* the N row ends at 3722 */
      {u"哦", u"O", 0},
      {u"亍a", u"A", 1}, /* a level-2 character gives nothing */
      {u"亍", u"Z", 0},
      {u"黄金", u"", 1}, /* an empty pattern */
      {u"", u"", 1},
      {u"黄金", u"HJX", 0},                          /* longer than the initials */
      {u"中华人民共和国国务院总", u"ZHRMGHGGWY", 1}, /* only the first 10 initials count */
      {u"中华人民共和国国务院总", u"ZHRMGHGGWYZ", 0},
      {NULL, u"A", 0},
      {u"abc", NULL, 0},
  };
  /* Each case must give exactly the expected 0 or 1. */
  for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i)
    CHECK(lib->isInclude(kCases[i].text, kCases[i].pattern) == kCases[i].expected, "IsInclude case %zu", i);
}

static void TestGetLineInfo(const struct Library* lib) {
  /* Filled with 0xAB so that any write shows. main points the system bus at a socket nobody
     serves, so -1 is expected and no byte may change. */
  unsigned char buffer[64];
  memset(buffer, 0xAB, sizeof buffer);
  CHECK(lib->getLineInfo(buffer, sizeof buffer) == -1, "no system bus, no cellular line");
  for (size_t i = 0; i < sizeof buffer; ++i) CHECK(buffer[i] == 0xAB, "byte %zu touched", i);
  CHECK(lib->getLineInfo(NULL, 64) == -1, "null buffer");
}

static char PatternByte(size_t i) {
  /* The byte the checks expect at offset i of each body. Example: offset 0 gives 3, offset 1 gives
     10, offset 251 gives (1757 + 1 + 3) & 0xFF = 225. */
  return (char)((i * 7 + i / 251 + 3) & 0xFF);
}

/* Bytes placed after the declared size, filled like the rest with 0x5A, to catch writes past
   `size`. */
enum { kGuard = 64 };

/* Fetches a path of the server into a buffer of `size` bytes followed by
 * guard bytes; checks the result, the pattern and the guard. */
static void Fetch(const struct Library* lib, int port, const char* path, uint32_t size, uint32_t expected) {
  char url[256];
  snprintf(url, sizeof url, "http://127.0.0.1:%d%s", port, path);
  char* buffer = malloc(size + kGuard);
  memset(buffer, 0x5A, size + kGuard);
  uint32_t got = lib->getUrlBuffer(U16(url), buffer, size);
  CHECK(got == expected, "%s into %u bytes: %u, expected %u", path, size, got, expected);
  /* The content is compared only when the count matches; the first differing byte is reported, and
     then the loop stops. */
  if (got == expected)
    for (uint32_t i = 0; i < got; ++i)
      if (buffer[i] != PatternByte(i)) {
        CHECK(0, "%s: byte %u differs", path, i);
        break;
      }
  /* Nothing after the read bytes is written: not the rest of the buffer
   * (an error page stays out) and not the guard. */
  for (uint32_t i = got; i < size + kGuard; ++i)
    if (buffer[i] != 0x5A) {
      CHECK(0, "%s: byte %u after the data written", path, i);
      break;
    }
  free(buffer);
}

/* Binding to port 0 on loopback lets the kernel choose a free port, which getsockname then reads
   back. */
static int RefusedPort(void) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, (struct sockaddr*)&a, sizeof a);
  getsockname(fd, (struct sockaddr*)&a, &len);
  close(fd); /* bound, never listening, now closed: connections are refused */
  return ntohs(a.sin_port);
}

static void TestGetUrlBuffer(const struct Library* lib) {
  struct Child server;
  if (!StartChild(&server, HTTP_SERVER)) {
    CHECK(0, "cannot start the HTTP server");
    return;
  }
  char line[128];
  int port = 0;
  /* The server announces itself with a "LISTENING <port>" line; without it port stays 0, every
     fetch is skipped, and the server is still stopped. */
  CHECK(ReadChildLine(&server, line, sizeof line, 20000) && sscanf(line, "LISTENING %d", &port) == 1,
        "server did not answer");
  if (port > 0) {
    Fetch(lib, port, "/bytes/100", 1000, 100);
    Fetch(lib, port, "/bytes/1000", 1000, 1000);
    Fetch(lib, port, "/bytes/0", 1000, 0);
    /* A body larger than the buffer: the buffer's size, returned while the
     * server still holds back the rest (it sends it only after we leave). */
    double start = Now();
    /* 262144 bytes into 65536: the call must return the full buffer within 2.5 s, although the
       server holds back the rest. */
    Fetch(lib, port, "/stall/262144", 65536, 65536);
    CHECK(Now() - start < 2.5, "full buffer waited %.2f s", Now() - start);
    Fetch(lib, port, "/bytes/1048576", 4096, 4096);
    /* A chunked body of 6101 bytes, first into a larger buffer, then into one of exactly its size. */
    Fetch(lib, port, "/chunked", 10000, 6101);
    Fetch(lib, port, "/chunked", 6101, 6101);
    Fetch(lib, port, "/trickle", 1000, 200);
    Fetch(lib, port, "/redirect", 1000, 100);
    Fetch(lib, port, "/loop", 1000, 0);
    Fetch(lib, port, "/tofile", 1000, 0);
    Fetch(lib, port, "/status/404", 1000, 0);
    Fetch(lib, port, "/status/500", 1000, 0);
    start = Now();
    /* main sets PASHLET_TRANSFER_TIMEOUT_MS to 3000; the check allows up to 10 s for a server that
       accepts and never answers. */
    Fetch(lib, port, "/silent", 1000, 0);
    double waited = Now() - start;
    CHECK(waited < 10, "a silent server held the call %.2f s", waited);

    char url[128];
    snprintf(url, sizeof url, "http://127.0.0.1:%d/bytes/100", port);
    char buffer[16 + kGuard];
    memset(buffer, 0x5A, sizeof buffer);
    /* Size 0 must return 0 and leave all 80 bytes of the buffer at 0x5A. */
    CHECK(lib->getUrlBuffer(U16(url), buffer, 0) == 0, "size 0");
    for (size_t i = 0; i < sizeof buffer; ++i) CHECK(buffer[i] == 0x5A, "size 0 wrote byte %zu", i);
    CHECK(lib->getUrlBuffer(U16(url), NULL, 16) == 0, "null buffer");
    CHECK(lib->getUrlBuffer(NULL, buffer, 16) == 0, "null url");
    CHECK(lib->getUrlBuffer(U16("file:///etc/hostname"), buffer, 16) == 0, "file: url");
  }
  StopChild(&server);

  char url[128];
  /* Runs after the server has stopped: a port with no listener must give 0, not an error value. */
  snprintf(url, sizeof url, "http://127.0.0.1:%d/bytes/100", RefusedPort());
  char buffer[100];
  CHECK(lib->getUrlBuffer(U16(url), buffer, sizeof buffer) == 0, "refused port");
}

/* What the argument recorder wrote: its argument count and first argument. */
static int ReadRecord(const char* fifo, int* count, char* first, size_t size) {
  /* O_NONBLOCK lets open return at once, before any writer has opened the FIFO; reads then poll in
     200 ms steps for up to 10 s. */
  int fd = open(fifo, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  char data[8192];
  size_t used = 0;
  int sawWriter = 0;
  double deadline = Now() + 10;
  while (Now() < deadline && used < sizeof data - 1) {
    struct pollfd p = {fd, POLLIN, 0};
    poll(&p, 1, 200);
    ssize_t n = read(fd, data + used, sizeof data - 1 - used);
    if (n > 0) {
      used += (size_t)n;
      sawWriter = 1;
    } else if (n == 0 && (sawWriter || (p.revents & POLLHUP))) {
      break;
    }
  }
  close(fd);
  data[used] = 0;
  char hex[4096] = "";
  /* The record is the argument count on one line, then the first argument in hex. Returns 0 only
     when not even the count parses. */
  if (sscanf(data, "%d\n%4095[0-9a-f]", count, hex) < 1) return 0;
  size_t k = 0;
  /* Two hex digits per byte, stopping at size-1 bytes; a lone last digit is ignored. Example:
     "6162" gives "ab". */
  for (size_t i = 0; hex[i] && hex[i + 1] && k < size - 1; i += 2) {
    unsigned v;
    sscanf(hex + i, "%2x", &v);
    first[k++] = (char)v;
  }
  first[k] = 0;
  return 1;
}

static void TestCallApp(const struct Library* lib, const char* dir) {
  char fifo[512];
  snprintf(fifo, sizeof fifo, "%s/record", dir);
  /* ARG_RECORD_FIFO is set before CallApp, so the recorder it starts can find the FIFO. */
  CHECK(mkfifo(fifo, 0600) == 0, "mkfifo");
  setenv("ARG_RECORD_FIFO", fifo, 1);
  /* Quotes, pipes, semicolons, substitutions and a redirection: the check expects them back
     unchanged as one argument (count 1), so nothing may split or interpret the line. */
  static const char kLine[] = "a b \"quoted\" | ; $(id) `id` > out";
  char16_t line[128];
  const char16_t* l16 = U16(kLine);
  /* Copied into a writable array because CallApp takes a non-const pointer; `copy` keeps the
     original to prove the call did not write to it. */
  memcpy(line, l16, sizeof(char16_t) * (strlen(kLine) + 1));
  char16_t copy[128];
  memcpy(copy, line, sizeof line);
  CHECK(lib->callApp(U16(ARG_RECORDER), line) == 1, "CallApp of the recorder");
  int count = -1;
  char first[512] = "";
  CHECK(ReadRecord(fifo, &count, first, sizeof first), "no record");
  CHECK(count == 1, "%d arguments", count);
  CHECK(strcmp(first, kLine) == 0, "argument arrived as [%s]", first);
  CHECK(memcmp(copy, line, sizeof line) == 0, "the command line was written to");

  /* Both must give 0: a program that does not exist, and no program at all. */
  CHECK(lib->callApp(U16("/nonexistent/program"), line) == 0, "missing program");
  CHECK(lib->callApp(NULL, line) == 0, "null application");
  unlink(fifo);
}

static void TestSendKey(const struct Library* lib, const char* dir) {
  struct Child demo;
  if (!StartChild(&demo, AUTOMATION_DEMO)) {
    CHECK(0, "cannot start the demo");
    return;
  }
  char line[128];
  long handle = 0;
  /* The demo prints "ready <handle>"; that handle addresses its dialog in "tap" and "tree"
     requests, and without it no connection is tried. */
  CHECK(ReadChildLine(&demo, line, sizeof line, 20000) && sscanf(line, "ready %ld", &handle) == 1,
        "the demo did not start");
  char path[512];
  snprintf(path, sizeof path, "%s/automation/demo.sock", dir);
  int fd = handle ? ConnectWhenAnswering(path, 20000) : -1;
  CHECK(fd >= 0, "the demo does not answer");
  if (fd >= 0) {
    static char reply[65536];
    char request[128];
    const int keys[] = {0x28, 0x1D28};
    for (int k = 0; k < 2; ++k) {
      /* A tap on the first row focuses the list and selects that row
       * (header 18 pixels, rows 16, the list at 10,100 in the dialog). */
      snprintf(request, sizeof request, "tap %ld 40 126", handle);
      /* The list starts at y 100 and its rows at 100 + 18 = 118, so the first row spans 118 to 133
         and y 126 is its middle; x 40 is 30 pixels inside the list's left edge at 10. */
      CHECK(Ask(fd, request, reply, sizeof reply), "tap");
      Ask(fd, "idle", reply, sizeof reply);
      snprintf(request, sizeof request, "tree %ld", handle);
      Ask(fd, request, reply, sizeof reply);
      CHECK(Selection(reply, 106) == 0, "first row not selected: %s", reply);
      double start = Now();
      lib->sendKey(keys[k]);
      double took = Now() - start;
      /* The call itself must take at least 0.1 s. */
      CHECK(took >= 0.1, "key 0x%x held %.3f s", keys[k], took);
      int row = -2;
      double deadline = Now() + 10;
      /* Re-reads the tree for up to 10 s until row 1 is selected; -2 stays when the control cannot
         be found. */
      while (row != 1 && Now() < deadline) {
        Ask(fd, "idle", reply, sizeof reply);
        Ask(fd, request, reply, sizeof reply);
        row = Selection(reply, 106);
      }
      CHECK(row == 1, "key 0x%x: selection %d", keys[k], row);
    }
    close(fd);
  }
  StopChild(&demo);
  /* No window in front: nothing to deliver to; the call still takes its time. */
  double start = Now();
  lib->sendKey(0x28);
  CHECK(Now() - start >= 0.1, "key without a window");
}

/* Shared by this thread and the worker: result stays -1 until the worker stores the call's value,
   and it is read only after a successful join. */
struct ConnectCall {
  const struct Library* lib;
  int destination;
  int result;
};

static void* RunConnect(void* arg) {
  struct ConnectCall* call = arg;
  call->result = call->lib->connectGprs(call->destination);
  return NULL;
}

static void TestConnectGprs(const struct Library* lib, const char* dir) {
  /* ConnectGPRS runs on its own thread so this one can drive, over the automation socket, the
     dialog it shows. */
  struct ConnectCall call = {lib, 2, -1};
  pthread_t thread;
  CHECK(pthread_create(&thread, NULL, RunConnect, &call) == 0, "thread");
  char path[512];
  snprintf(path, sizeof path, "%s/automation/Pashlet.sock", dir);
  int fd = ConnectWhenAnswering(path, 20000);
  CHECK(fd >= 0, "the dialog's automation channel does not answer");
  long dialog = 0;
  static char reply[65536];
  double deadline = Now() + 20;
  /* Asks for the window list until the dialog with that caption appears, for up to 20 s. */
  while (fd >= 0 && !dialog && Now() < deadline) {
    Ask(fd, "idle", reply, sizeof reply);
    if (Ask(fd, "windows", reply, sizeof reply)) dialog = WindowWithTitle(reply, "Tarvo无线行情");
  }
  CHECK(dialog != 0, "no dialog with its caption: %s", reply);
  if (dialog) {
    char request[128];
    snprintf(request, sizeof request, "tree %ld", dialog);
    Ask(fd, request, reply, sizeof reply);
    CHECK(strstr(reply, "\"id\":1008,") != NULL, "no status line: %s", reply);
    /* The back key leaves the dialog open. */
    CHECK(Ask(fd, "key back", reply, sizeof reply) && strstr(reply, "\"ok\":true"), "key back: %s", reply);
    Ask(fd, "idle", reply, sizeof reply);
    Ask(fd, "windows", reply, sizeof reply);
    CHECK(WindowWithTitle(reply, "Tarvo无线行情") == dialog, "the back key closed the dialog");
    /* 取消 ends it. */
    snprintf(request, sizeof request, "command %ld 40042", dialog);
    CHECK(Ask(fd, request, reply, sizeof reply), "command");
  }
  if (fd >= 0) close(fd);
  struct timespec until;
  /* pthread_timedjoin_np takes an absolute CLOCK_REALTIME time, hence not Now(). */
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += 20;
  int joined = pthread_timedjoin_np(thread, NULL, &until) == 0;
  CHECK(joined, "ConnectGPRS did not return");
  /* The call still runs inside the library, so it cannot be unloaded: the test ends here instead
     of going on to dlclose. */
  if (!joined) {
    fprintf(stderr, "ConnectGPRS still runs; giving up\n");
    exit(1);
  }
  CHECK(call.result == 0, "ConnectGPRS(2) gave %d", call.result);
  lib->closeGprs();
}

/* Called by nftw for each entry; FTW_DEPTH hands over a directory's contents before the directory
   itself, so remove() finds each directory empty, and FTW_PHYS keeps symbolic links from being
   followed. */
static int RemoveEntry(const char* path, const struct stat* st, int flag, struct FTW* ftw) {
  (void)st;
  (void)flag;
  (void)ftw;
  return remove(path);
}

int main(void) {
  /* mkdtemp replaces the six X's with a unique name and creates the directory. */
  char dir[] = "/tmp/pashlet-load-XXXXXX";
  if (!mkdtemp(dir)) return 2;
  /* Set before the first dlopen, so that they are in place whenever the library reads its
     environment. */
  setenv("DEVICE_SESSION_DIR", dir, 1);
  setenv("DEVICE_DISPLAY", "headless", 1);
  setenv("DEVICE_AUTOMATION", "1", 1);
  setenv("PASHLET_CONNECT_TIMEOUT_MS", "3000", 1);
  setenv("PASHLET_TRANSFER_TIMEOUT_MS", "3000", 1);
  unsetenv("DISPLAY");
  /* The system bus is a socket nobody serves: no cellular line, whatever
   * this machine has. */
  char noBus[sizeof dir + 32];
  snprintf(noBus, sizeof noBus, "unix:path=%s/no-bus", dir);
  setenv("DBUS_SYSTEM_BUS_ADDRESS", noBus, 1);

  CheckExactExports();
  /* Taken before the first load; after each unload the thread count must fall back to this. */
  const int baseline = ThreadCount();
  CHECK(LibraryMapped() == 0, "loaded before dlopen");

  /* Load, use what starts threads inside (the session's receiver, the child
   * reaper, the dialog with its automation channel, libcurl), unload:
   * nothing of it stays mapped and none of its threads runs on. */
  struct Library lib;
  if (!Load(&lib)) return 1;
  TestIsInclude(&lib);
  TestCallApp(&lib, dir);
  /* No window exists here; the call still runs, so whatever it starts inside the library is there
     before the unload. */
  lib.sendKey(0x28);
  TestConnectGprs(&lib, dir);
  char buffer[16];
  /* Port 1 on loopback is expected to have no listener, so the call must give 0. */
  CHECK(lib.getUrlBuffer(U16("http://127.0.0.1:1/"), buffer, sizeof buffer) == 0, "nothing listens on port 1");
  CHECK(dlclose(lib.handle) == 0, "dlclose: %s", dlerror());
  CHECK(LibraryMapped() == 0, "still mapped after dlclose");
  CHECK(ThreadsSettleAt(baseline), "%d threads after unloading, %d before", ThreadCount(), baseline);

  /* Loaded again, every export works. */
  if (!Load(&lib)) return 1;
  TestIsInclude(&lib);
  TestGetLineInfo(&lib);
  TestGetUrlBuffer(&lib);
  TestCallApp(&lib, dir);
  TestSendKey(&lib, dir);
  TestConnectGprs(&lib, dir);
  CHECK(dlclose(lib.handle) == 0, "dlclose: %s", dlerror());
  CHECK(LibraryMapped() == 0, "still mapped after the second dlclose");
  CHECK(ThreadsSettleAt(baseline), "%d threads after the second unload", ThreadCount());

  /* Removes the session directory and everything in it, including the FIFO and any automation
     sockets. */
  nftw(dir, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  fprintf(stderr, "%d of %d checks failed\n", failures, checks);
  return failures ? 1 : 0;
}
