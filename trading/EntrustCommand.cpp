/*
 * Splits a quote client's trade command at "|" and copies its contract, side and price fields into
 * an order.
 */
#include "trading/EntrustCommand.h"

#include <vector>

#include "trading/ReplyText.h"

namespace trading {

std::optional<EntrustOrder> ParseEntrustCommand(platform::WStringView text) {
  std::vector<platform::WString> fields;
  SplitString(text, u"|", fields);
  // "Entrust" may sit in any field, not only the first.
  if (fields.size() <= 4 || text.find(u"Entrust") == platform::WStringView::npos) return std::nullopt;
  EntrustOrder order;
  order.contract = fields[2];
  order.buy = fields[3] == u"B";
  order.price = fields[4];
  return order;
}

}  // namespace trading
