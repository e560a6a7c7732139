#pragma once
// A "CodeTableV2.dat" image for the codes dialog's tests: a named record for
// every market of the quote test server and for one market the server does
// not have, that market's instruments (among them two names of which one
// begins the other), and optionally the server's own instruments.
#include <string>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "session/CodeRecord.h"
#include "sim/catalogue/Catalogue.h"
#include "tests/screens/main/ServerCodes.h"

namespace settingstest {

inline constexpr uint16_t kFixtureMarket = 9;
inline constexpr char kFixtureMarketName[] = "测试股票";

struct FixtureCode {
  const char* quoteCode;
  const char* name;  // UTF-8
};

// By quote code, as the table orders them.
inline const std::vector<FixtureCode>& FixtureCodes() {
  static const std::vector<FixtureCode> codes = {
      {"S001", "招商银行"}, {"S002", "重庆啤酒"}, {"S003", "西藏药业"}, {"S004", "中信证券"}, {"S005", "中信"},
  };
  return codes;
}

inline std::string Gbk(const std::string& utf8) {
  return platform::WideToGbkBytes(platform::Utf8ToWide(utf8));
}

inline std::string CodeTableImage(bool withServerCodes) {
  std::vector<session::MarketRecord> markets;
  std::vector<session::CodeRecord> codes;
  for (const sim::MarketDef& m : sim::Markets()) {
    session::MarketRecord r;
    r.SetMarket(m.id);
    r.SetName(Gbk(m.name));
    uint16_t n = 0;
    for (const sim::Instrument& i : sim::Instruments())
      if (i.market == m.id && withServerCodes) {
        codes.push_back(screenstest::ServerCode(i));
        ++n;
      }
    r.SetCodeCount(n);
    markets.push_back(r);
  }
  session::MarketRecord fixture;
  fixture.SetMarket(kFixtureMarket);
  fixture.SetName(Gbk(kFixtureMarketName));
  fixture.SetCodeCount(static_cast<uint16_t>(FixtureCodes().size()));
  markets.push_back(fixture);
  for (const FixtureCode& c : FixtureCodes()) {
    session::CodeRecord r;
    r.SetMarket(kFixtureMarket);
    r.SetName(Gbk(c.name));
    r.SetTradeCode(c.quoteCode);
    r.SetQuoteCode(c.quoteCode);
    codes.push_back(r);
  }

  std::string out(6, '\0');
  platform::PutU16(out.data() + 4, static_cast<uint16_t>(markets.size()));
  for (const auto& m : markets) out.append(reinterpret_cast<const char*>(m.bytes.data()), m.bytes.size());
  for (const auto& c : codes) out.append(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
  return out;
}

}  // namespace settingstest
