#include "platform/base/LineInfo.h"

namespace platform {

LineInfoStatus ReadLineGeneralInfo(std::string& /*info*/) {
  return LineInfoStatus::NoLineDevice;
}

}  // namespace platform
