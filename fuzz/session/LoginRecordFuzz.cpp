// A "HQInfo.dat" image: the record, and the protected password beside it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/common/ScratchKeyDir.h"
#include "session/LoginRecord.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::UseScratchKeyDir();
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
