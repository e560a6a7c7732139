#pragma once
// Removal of a test program's device-session folder.
//
// A program that joins the session (the process-wide registry) keeps its
// files there in place while it lives: removed, they are made again. So the
// folder is removed once the program ends, after the registry has left:
// registered before the session is first joined, this removal runs after
// the registry's end at exit.
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace testsupport {

inline std::vector<std::filesystem::path>& FoldersRemovedAtExit() {
  static std::vector<std::filesystem::path> folders;
  return folders;
}

inline void RemoveAtExit(const std::filesystem::path& folder) {
  // Made before the handler is registered, so it still lives when it runs.
  auto& folders = FoldersRemovedAtExit();
  if (folders.empty()) {
    std::atexit([] {
      for (const auto& f : FoldersRemovedAtExit()) {
        std::error_code ignored;
        std::filesystem::remove_all(f, ignored);
      }
    });
  }
  folders.push_back(folder);
}

}  // namespace testsupport
