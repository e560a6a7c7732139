// The two test servers describe one market: every contract the trading
// server lists is found, through the trading client's own lookups and the
// shipped product catalogue, in the quote server's code list of the market
// the client maps its exchange to, and an order at the ask the quote server
// shows is one the trading server accepts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TradingServerProcess.h"
#include "platform/base/CodePage.h"
#include "session/CodeTable.h"
#include "session/QuoteMessages.h"
#include "session/QuoteRecord.h"
#include "sim/catalogue/Catalogue.h"
#include "tests/sim/quote-server/ServerHarness.h"
#include "trading/CodeTableReader.h"
#include "trading/ContractFiles.h"
#include "trading/ContractList.h"
#include "trading/TickTable.h"
#include "trading/TradeApiC.h"

namespace simtest {
namespace {

using platform::WString;
using testing_support::TradingServerProcess;

WString Shipped(const char* name) {
  return platform::Utf8ToWide(std::string(VQ_APPDIR) + "/" + name);
}

std::vector<WString> Split(const WString& s, char16_t sep) {
  std::vector<WString> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == WString::npos ? WString::npos : at - start));
    if (at == WString::npos) return out;
    start = at + 1;
  }
}

int64_t PowerOfTen(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// A scaled price at one more decimal than its instrument has, as text.
WString FinerPrice(int64_t scaledTimesTen, uint8_t decimals) {
  return platform::Utf8ToWide(sim::FormatPrice(scaledTimesTen, static_cast<uint8_t>(decimals + 1)));
}

class BothServersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(trading.Start());
    api.SetServer(u"127.0.0.1", trading.Port());
    api.SetAccount(u"8001", u"111111");
    quote = quoteServer.SignedIn();

    // The quote client's sign-in: the code lists of markets 0 to 3 become
    // "CodeTableV2.dat", which the trading client reads with its own reader.
    session::CCodeTable table;
    for (uint16_t market = 0; market < 4; ++market) {
      ASSERT_TRUE(quoteServer.Send(quote, Framed(CodeListBody(market))));
      Reply r = quoteServer.Read(quote);
      ASSERT_TRUE(r.ok);
      auto list = session::ParseCodeListReply(r.body);
      ASSERT_TRUE(list.has_value()) << market;
      table.ReplaceMarketCodes(market, list->records.data(), list->records.data() + list->records.size());
      table.SetMarketStamp(market, list->stamp);
    }
    codeTable.Parse(table.ToBytes());

    // The trading client's sign-in: the code download becomes "code.txt".
    WString reply;
    ASSERT_EQ(api.Login(reply), 1) << platform::WideToUtf8(reply);
    ASSERT_EQ(api.DownloadCodes(reply), 1) << platform::WideToUtf8(reply);
    ASSERT_TRUE(folder.ok());
    const WString codeFile = folder.Path(u"code.txt");
    ASSERT_TRUE(trading::CContractList::WriteFromReply(codeFile, reply));
    ASSERT_TRUE(contracts.Load(codeFile));

    // The files that ship in the program folder.
    products = trading::LoadExchangeCodes(Shipped("ExchangeCode.dat"));
    ticks.Load(Shipped("tick.dat"));
  }

  // The trading codes of "code.txt", in order.
  std::vector<WString> ListedContracts() const {
    std::vector<WString> out;
    for (const WString& line : contracts.Lines()) {
      size_t semi = line.find(u';');
      if (semi != WString::npos) out.push_back(line.substr(0, semi));
    }
    return out;
  }

  // The snapshot the quote server sends for one instrument.
  std::optional<session::QuoteBody> Snapshot(const session::CodeRecord& code) {
    if (!quoteServer.Send(quote, Framed(SubscribeBody({{code.Market(), std::string(code.QuoteCode())}}))))
      return std::nullopt;
    Reply r = quoteServer.Read(quote);
    if (!r.ok || r.body.size() < 3) return std::nullopt;
    auto records = session::ParseQuoteSnapshot(std::string_view(r.body).substr(3));
    if (records.size() != 1) return std::nullopt;
    return records[0].Body();
  }

  struct Folder {
    Folder() {
      char name[] = "/tmp/vq-both-servers-XXXXXX";
      if (mkdtemp(name)) path = name;
    }
    ~Folder() {
      if (!path.empty()) std::filesystem::remove_all(path);
    }
    bool ok() const { return !path.empty(); }
    WString Path(const char16_t* file) const { return platform::Utf8ToWide(path) + u"/" + file; }
    std::string path;
  };

  TradingServerProcess trading;
  trading::CTradeApiC api;
  Harness quoteServer;
  platform::net::TcpSocket quote;
  Folder folder;
  trading::CCodeTableReader codeTable;
  trading::CContractList contracts;
  std::vector<trading::ExchangeCodeRecord> products;
  trading::CTickTable ticks;
};

TEST_F(BothServersTest, EveryTradingContractHasItsQuoteInstrumentAndTradesAtItsAsk) {
  const std::vector<WString> listed = ListedContracts();
  ASSERT_EQ(listed.size(), sim::Instruments().size()) << "the code download lists every contract";
  ASSERT_FALSE(products.empty());
  for (const WString& contract : listed) {
    const std::string code = platform::WideToUtf8(contract);
    SCOPED_TRACE(code);

    // The product list knows it: exactly one product of the shipped
    // catalogue lists it in its contract combo.
    int owners = 0;
    for (const auto& p : products) {
      auto ofProduct = contracts.ContractsOfProduct(platform::GbkBytesToWide(p.text));
      owners += static_cast<int>(std::count(ofProduct.contracts.begin(), ofProduct.contracts.end(), contract));
    }
    EXPECT_EQ(owners, 1);

    // Its quote instrument, in the market its exchange maps to, under the
    // same trading code.
    session::CodeRecord instrument;
    ASSERT_EQ(trading::SelectQuoteContract(products, codeTable, contract, instrument), 1);
    EXPECT_EQ(instrument.TradeCode(), code);
    const uint8_t decimals = instrument.PriceDecimals();

    // The ask as the quote list shows it, inside the limits of the download.
    auto body = Snapshot(instrument);
    ASSERT_TRUE(body.has_value());
    const int32_t ask = session::GetQuoteField(session::kColAsk, *body);
    const WString askText = session::FormatFixed(ask, decimals);
    WString up = u"0", down = u"0";
    contracts.GetContractLimits(contract, up, down);
    const double askValue = std::stod(platform::WideToUtf8(askText));
    EXPECT_LE(std::stod(platform::WideToUtf8(down)), askValue) << platform::WideToUtf8(askText);
    EXPECT_LE(askValue, std::stod(platform::WideToUtf8(up))) << platform::WideToUtf8(askText);
    EXPECT_LT(std::stod(platform::WideToUtf8(down)), std::stod(platform::WideToUtf8(up)));

    // On the price step of "tick.dat": the product has a step of its own, and
    // the ask and both limits are whole steps.
    const auto& steps = ticks.Records();
    std::string letters;
    for (char c : code)
      if (std::isalpha(static_cast<unsigned char>(c))) letters += static_cast<char>(std::tolower(c));
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const auto& r) { return r.product == letters; }));
    const double step = ticks.LookupPriceStep(contract);
    const int64_t scaledStep = std::llround(step * static_cast<double>(PowerOfTen(decimals)));
    ASSERT_GT(scaledStep, 0);
    EXPECT_DOUBLE_EQ(static_cast<double>(scaledStep), step * static_cast<double>(PowerOfTen(decimals)))
        << "a step finer than the price's decimals";
    EXPECT_EQ(ask % scaledStep, 0);
    for (const WString& limit : {up, down}) {
      int64_t scaled = std::llround(std::stod(platform::WideToUtf8(limit)) * static_cast<double>(PowerOfTen(decimals)));
      EXPECT_EQ(scaled % scaledStep, 0) << platform::WideToUtf8(limit);
    }

    // The trading server takes a buy at the ask and refuses one half a step
    // below it.
    WString out;
    EXPECT_EQ(api.SendOrder(contract, u"1", askText, 0, 0, out), 1) << platform::WideToUtf8(out);
    const WString offTick = FinerPrice(int64_t{ask} * 10 - scaledStep * 5, decimals);
    EXPECT_EQ(api.SendOrder(contract, u"1", offTick, 0, 0, out), 0) << platform::WideToUtf8(offTick);
  }
}

// The contract the order screen starts with is one both servers list, so its
// quotes and limits show at once.
TEST_F(BothServersTest, TheShippedDefaultContractIsListedByBothServers) {
  const WString contract = trading::ReadDefaultContract(Shipped("orderbill.exh"));
  ASSERT_FALSE(contract.empty());
  const std::vector<WString> listed = ListedContracts();
  EXPECT_NE(std::find(listed.begin(), listed.end(), contract), listed.end()) << "in the code download";
  session::CodeRecord code;
  EXPECT_EQ(trading::SelectQuoteContract(products, codeTable, contract, code), 1) << "in the quote server's lists";
}

TEST_F(BothServersTest, QueriesAndQuoteRowsNameOnlyContractsBothServersKnow) {
  const std::vector<WString> listed = ListedContracts();
  const std::set<WString> known(listed.begin(), listed.end());

  // Orders, positions and deals of the trading server name listed contracts.
  struct Query {
    const char* what;
    int (trading::CTradeApi::*run)(WString&);
    size_t contractColumn;
  };
  const Query queries[] = {
      {"orders", &trading::CTradeApi::QueryOrders, 2},
      {"positions", &trading::CTradeApi::QueryPositions, 2},
      {"today's deals", &trading::CTradeApi::QueryTodayDeals, 2},
  };
  for (const auto& q : queries) {
    WString out;
    ASSERT_EQ((api.*q.run)(out), 1) << q.what;
    auto rows = Split(out, u'|');
    ASSERT_GE(rows.size(), 2u) << q.what << ": a header and at least one row";
    for (size_t i = 1; i < rows.size(); ++i) {
      if (rows[i].empty()) continue;
      auto fields = Split(rows[i], u';');
      ASSERT_GT(fields.size(), q.contractColumn) << q.what;
      EXPECT_TRUE(known.count(fields[q.contractColumn])) << q.what << ": " << platform::WideToUtf8(rows[i]);
    }
  }

  // A trade command from any row of the quote list names a contract the
  // trading server lists, and the trading client finds that row again.
  ASSERT_EQ(codeTable.Codes().size(), sim::Instruments().size());
  for (const auto& row : codeTable.Codes()) {
    const WString contract = platform::Utf8ToWide(row.TradeCode());
    EXPECT_TRUE(known.count(contract)) << row.TradeCode();
    session::CodeRecord found;
    ASSERT_EQ(trading::SelectQuoteContract(products, codeTable, contract, found), 1) << row.TradeCode();
    EXPECT_EQ(found.Market(), row.Market()) << row.TradeCode();
    EXPECT_EQ(found.QuoteCode(), row.QuoteCode()) << row.TradeCode();
  }
}

}  // namespace
}  // namespace simtest
