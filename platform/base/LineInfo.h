#pragma once
// General information of the device's cellular line (operator, serial number
// and the like). This machine has no modem and no telephony line, so the
// answer is always that there is no line device; no information is invented.
#include <string>

namespace platform {

enum class LineInfoStatus : int {
  NoLineDevice = -1,  // no cellular line device was found
};

// Fills `info` with the line's general information when a line exists; here
// it returns NoLineDevice and leaves `info` untouched.
LineInfoStatus ReadLineGeneralInfo(std::string& info);

}  // namespace platform
