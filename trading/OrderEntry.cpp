/*
 * Text and number helpers for the order screen. Quantities and the maximum volume go through
 * LeadingInteger and Clamp32, and prices go through strtod and two-decimal formatting.
 */
#include "trading/OrderEntry.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/base/CodePage.h"

namespace trading {

namespace {

WString Ascii(const std::string& s) {
  return WString(s.begin(), s.end());
}

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t';
}

// A leading decimal integer as the C library reads one, widened so that
// the caller can hold it to its range; none when no digit follows the sign.
std::optional<int64_t> LeadingInteger(WStringView text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return std::nullopt;
  int64_t value = 0;
  // Once the value reaches the cap, further digits are skipped. Any longer number therefore stays
  // above the 32-bit range, and Clamp32 turns it into the maximum.
  constexpr int64_t kCap = int64_t{1} << 40;  // far beyond 32 bits, far from overflow
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    if (value < kCap) value = value * 10 + (text[i] - u'0');
  return negative ? -value : value;
}

int32_t Clamp32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

WString StepQuantity(WStringView text, bool up) {
  const int64_t value = LeadingInteger(text).value_or(0);
  int64_t next = up ? value + 1 : value - 1;
  // Example: "0" down gives -1, raised to 1. "abc" reads as 0, so up gives 1.
  if (next < 1) next = 1;
  return Ascii(std::to_string(Clamp32(next)));
}

WString StepPrice(WStringView text, double step, bool up) {
  const std::string narrow = platform::WideToMultiByte(platform::kCpAnsi, text.substr(0, 12));
  double price = std::strtod(narrow.c_str(), nullptr);
  price = up ? price + step : price - step;
  if (price < 0) price = 0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", price);
  std::string s = buf;
  // Example: "3500" up by 1 gives "3501.00", shown as "3501". "0.5" down by 1 stops at 0 and shows
  // "0".
  if (s.size() >= 3 && s.compare(s.size() - 3, 3, ".00") == 0) s.resize(s.size() - 3);
  return Ascii(s);
}

int EffectiveOffset(int offset, uint16_t exchange) {
  // Example: kCloseToday for exchange 1 goes out as kClose; kOpen is never changed.
  return offset == kCloseToday && exchange != 0 ? kClose : offset;
}

std::optional<int> CloseDirection(WStringView positionDirection) {
  // A text holding both characters counts as sold, since "卖" is tested first.
  if (positionDirection.find(u"卖") != WStringView::npos) return kBuy;
  if (positionDirection.find(u"买") != WStringView::npos) return kSell;
  return std::nullopt;
}

int32_t ParseMaxVolume(WStringView reply) {
  return Clamp32(LeadingInteger(reply).value_or(0));
}

std::optional<uint16_t> QuotePort(int32_t port) {
  if (port < 0 || port > 65535) return std::nullopt;
  return static_cast<uint16_t>(port);
}

}  // namespace trading
