// The trading sign-in's files: "ServerSite.dat" and "WeP.dat" images (with
// or without a protected password beside the record).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/common/ScratchKeyDir.h"
#include "trading/SignInFiles.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::UseScratchKeyDir();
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
