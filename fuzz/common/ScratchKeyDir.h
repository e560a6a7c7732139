#pragma once
// Opening a protected blob needs the per-user key: a fuzzer keeps it in a
// scratch folder of its own run, removed at exit, never in the user's own.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzsupport {

inline std::string& ScratchKeyDir() {
  static std::string dir;
  return dir;
}

inline void RemoveScratchKeyDir() {
  std::error_code ec;
  std::filesystem::remove_all(ScratchKeyDir(), ec);
}

inline void UseScratchKeyDir() {
  char dir[] = "/tmp/vq_fuzz_keys_XXXXXX";
  if (::mkdtemp(dir)) {
    ScratchKeyDir() = dir;
    ::setenv("DEVICE_KEY_DIR", (ScratchKeyDir() + "/keys").c_str(), 1);
    std::atexit(RemoveScratchKeyDir);
  }
}

}  // namespace fuzzsupport
