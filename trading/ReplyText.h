#pragma once
// Helpers with which the trading client reads server texts.
#include "platform/base/Strings.h"

namespace trading {

// A reply is decoded with the device's code page by the transport; this
// turns it back into those bytes and decodes them as GBK, the server's own
// code page, for showing.
platform::WString RedecodeGbk(platform::WStringView text);

}  // namespace trading
