#include "trading/EntrustCommand.h"

#include <vector>

namespace trading {

namespace {

// Every piece between separators and always the one after the last, which
// is empty when the text ends with the separator.
std::vector<platform::WStringView> Fields(platform::WStringView text) {
  std::vector<platform::WStringView> out;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find(u'|', start);
    if (bar == platform::WStringView::npos) break;
    out.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
  out.push_back(text.substr(start));
  return out;
}

}  // namespace

std::optional<EntrustOrder> ParseEntrustCommand(platform::WStringView text) {
  const auto fields = Fields(text);
  if (fields.size() <= 4 || text.find(u"Entrust") == platform::WStringView::npos) return std::nullopt;
  EntrustOrder order;
  order.contract = platform::WString(fields[2]);
  order.buy = fields[3] == u"B";
  order.price = platform::WString(fields[4]);
  return order;
}

}  // namespace trading
