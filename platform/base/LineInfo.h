#pragma once
// General information of the device's cellular line (operator, serial number
// and the like). This machine has no modem and no telephony line, so the
// answer is always that there is no line device; no information is invented.
#include <string>

namespace platform {

enum class LineInfoStatus : int {
  NoLineDevice = -1,        // no cellular line device was found
  LineNotOpened = -2,       // the line could not be opened
  NoExtensionVersion = -3,  // the line's extensions could not be agreed
  SizeQueryFailed = -4,     // asking for the information's size failed
  QueryFailed = -5,         // reading the information failed
  OutOfMemory = -6,
  NoSerialNumber = 5,  // read, but it holds no serial number: `info` untouched
  Read = 6,            // `info` holds the whole information
};

// Fills `info` with the line's general information (the whole structure with
// its strings) when a line exists; here it returns NoLineDevice and leaves
// `info` untouched.
LineInfoStatus ReadLineGeneralInfo(std::string& info);

}  // namespace platform
