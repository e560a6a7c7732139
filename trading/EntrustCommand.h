#pragma once
// A trade command from the quote client as the trading client reads it:
// fields separated by "|": 0 "Entrust", 1 the market number (not used), 2 the
// contract's trading code, 3 the side ("B" buys, anything else sells), 4 the
// price text. Further fields are ignored.
#include <optional>

#include "platform/base/Strings.h"

namespace trading {

struct EntrustOrder {
  platform::WString contract;
  bool buy = false;
  platform::WString price;
};

// The order a command asks for; nothing for a text of fewer than five
// fields or one without "Entrust" anywhere in it.
std::optional<EntrustOrder> ParseEntrustCommand(platform::WStringView text);

}  // namespace trading
