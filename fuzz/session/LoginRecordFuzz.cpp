// A "HQInfo.dat" image: the record, and the protected password beside it.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "session/LoginRecord.h"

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
  session::LoginRecord r = session::ParseLoginFile(bytes);
  // Every text is bounded by its field.
  if (r.extraText.size() > 21 || r.userName.size() > 21 || r.serverAddress.size() > 30) std::abort();
  session::LoginRecordBytes(r);
  return 0;
}
