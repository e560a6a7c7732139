#pragma once
// Many instruments for the benchmarks: spread over four markets, with
// four-character Chinese names drawn from the characters of real names.
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/base/CodePage.h"
#include "session/CodeRecord.h"

namespace session {

inline constexpr uint16_t kGeneratedMarkets = 4;

inline std::vector<CodeRecord> MakeCodes(size_t count) {
  static const std::u16string_view kChars = u"沪铜铝锌黄金燃油大豆玉米白糖棉花银行重庆西藏期货指数螺纹钢";
  std::vector<CodeRecord> codes;
  codes.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    CodeRecord r;
    r.SetMarket(static_cast<uint16_t>(i % kGeneratedMarkets));
    char code[32];
    std::snprintf(code, sizeof code, "c%07zu", i);
    r.SetQuoteCode(code);
    r.SetTradeCode(code);
    platform::WString name;
    for (size_t k = 0; k < 4; ++k) name.push_back(kChars[(i * 7 + k * 13 + i / 5) % kChars.size()]);
    r.SetName(platform::WideToGbkBytes(name));
    codes.push_back(r);
  }
  return codes;
}

}  // namespace session
