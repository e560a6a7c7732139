// Writes the quote list's program-folder files into a folder:
//   vq-make-list-files <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tools/list-files/ListFiles.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder / "CodeList", ec);
  for (const auto& [name, bytes] : tools::MakeListFiles()) {
    const std::filesystem::path path = folder / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state covers both the open and the write; the first failure exits with 1 and
    // leaves earlier files in place.
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
      return 1;
    }
  }
  return 0;
}
