#include "trading/ReplyText.h"

#include "platform/base/CodePage.h"

namespace trading {

platform::WString RedecodeGbk(platform::WStringView text) {
  return platform::GbkBytesToWide(platform::WideToMultiByte(platform::kCpAnsi, text));
}

}  // namespace trading
