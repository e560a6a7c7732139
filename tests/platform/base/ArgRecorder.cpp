// Started by the process tests: writes how it was started to the FIFO named
// by $ARG_RECORD_FIFO, one line per item: the argument count, then each
// argument after the program name (hex, so any byte survives), then the
// program name as run.
//
// It waits for the test to open the FIFO for a bounded time only: a test
// that has ended (or never reads) must not leave it blocked in open() for
// ever, holding the test runner's output that it inherited.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* fifo = std::getenv("ARG_RECORD_FIFO");
  if (!fifo) return 2;
  // Without a reader a non-blocking open fails with ENXIO: try again for up
  // to a minute, longer than any test takes to read.
  int fd = -1;
  for (int attempt = 0; attempt < 3000 && fd < 0; ++attempt) {
    fd = ::open(fifo, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != ENXIO) return 3;
    if (fd < 0) ::poll(nullptr, 0, 20);
  }
  if (fd < 0) return 3;
  // Blocking writes from here on: the record is small and the reader is there.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = ::fdopen(fd, "w");
  if (!f) return 3;
  std::fprintf(f, "%d\n", argc - 1);
  for (int i = 1; i < argc; ++i) {
    for (const char* p = argv[i]; *p; ++p) std::fprintf(f, "%02x", static_cast<unsigned char>(*p));
    std::fprintf(f, "\n");
  }
  std::fprintf(f, "%s\n", argv[0]);
  std::fclose(f);
  return 0;
}
