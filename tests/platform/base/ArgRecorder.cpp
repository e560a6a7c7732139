// Started by the process tests: writes how it was started to the FIFO named
// by $ARG_RECORD_FIFO, one line per item: the argument count, then each
// argument after the program name (hex, so any byte survives), then the
// program name as run.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* fifo = std::getenv("ARG_RECORD_FIFO");
  if (!fifo) return 2;
  FILE* f = std::fopen(fifo, "w");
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
