// The trading sign-in's files: "ServerSite.dat" and "WeP.dat" images (with
// or without a protected password beside the record).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "trading/SignInFiles.h"

namespace {

std::string g_keyDir;

void RemoveKeyDir() {
  std::error_code ec;
  std::filesystem::remove_all(g_keyDir, ec);
}

}  // namespace

// Opening a blob needs the per-user key: keep it in a scratch folder of this
// run, never in the user's own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char dir[] = "/tmp/vq_fuzz_keys_XXXXXX";
  if (::mkdtemp(dir)) {
    g_keyDir = dir;
    ::setenv("DEVICE_KEY_DIR", (g_keyDir + "/keys").c_str(), 1);
    std::atexit(RemoveKeyDir);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto sites = trading::ParseServerSites(bytes);
  if (sites.size() != size / trading::ServerSiteRecord::kSize) std::abort();
  for (const auto& s : sites)
    if (s.name.size() > 32 || s.ip.size() > 20) std::abort();
  // Written back, every record is whole and every text keeps a zero byte.
  const std::string again = trading::ServerSitesBytes(sites);
  if (again.size() != sites.size() * trading::ServerSiteRecord::kSize) std::abort();
  for (const auto& s : trading::ParseServerSites(again))
    if (s.name.size() > 31 || s.ip.size() > 19) std::abort();

  const trading::SavedSignIn saved = trading::ParseSavedSignIn(bytes);
  if (saved.account.size() > 30) std::abort();
  return 0;
}
