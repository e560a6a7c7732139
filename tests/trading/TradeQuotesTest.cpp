// The order screen's reading of quote messages and the texts of its quote
// fields. Bodies are written out by hand, byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "trading/TradeQuotes.h"

namespace trading {
namespace {

CodeRecord Code(uint16_t market, const char* quoteCode, uint8_t decimals = 0) {
  CodeRecord r;
  r.SetMarket(market);
  r.SetQuoteCode(quoteCode);
  r.SetTradeCode("cu0805");
  r.SetPriceDecimals(decimals);
  return r;
}

void Put(std::string& b, size_t off, int32_t v) {
  platform::PutI32(reinterpret_cast<uint8_t*>(b.data()) + off, v);
}

// A snapshot of one record: kind 132, a byte, count, then market, 8-byte
// code and the 161-byte quote body (fields at body offsets 49 bid, 53 bid
// volume, 73 ask, 77 ask volume).
std::string Snapshot(uint16_t market, const std::string& code, int32_t bid, int32_t bidVolume, int32_t ask,
                     int32_t askVolume) {
  std::string b(5 + 171, '\0');
  auto* p = reinterpret_cast<uint8_t*>(b.data());
  platform::PutU16(p, 132);
  platform::PutU16(p + 3, 1);
  platform::PutU16(p + 5, market);
  b.replace(7, code.size(), code);
  Put(b, 15 + 49, bid);
  Put(b, 15 + 53, bidVolume);
  Put(b, 15 + 73, ask);
  Put(b, 15 + 77, askVolume);
  return b;
}

// A push: kind 145, head count, heads (market, code, time, update count),
// then the first head's updates.
std::string Tick(uint16_t market, const std::string& code, const std::vector<std::pair<uint8_t, int32_t>>& updates,
                 size_t extraHeads = 0) {
  const size_t heads = 1 + extraHeads;
  std::string b(4 + 15 * heads, '\0');
  auto* p = reinterpret_cast<uint8_t*>(b.data());
  platform::PutU16(p, 145);
  p[3] = static_cast<uint8_t>(heads);
  platform::PutU16(p + 4, market);
  b.replace(6, code.size(), code);
  p[18] = static_cast<uint8_t>(updates.size());
  for (const auto& [id, value] : updates) {
    std::string u(5, '\0');
    u[0] = static_cast<char>(id);
    Put(u, 1, value);
    b += u;
  }
  return b;
}

std::string LoginReply(uint8_t result) {
  std::string b(81, '\0');
  b[0] = static_cast<char>(205);
  b[77] = static_cast<char>(result);
  return b;
}

TEST(TradeQuotes, SnapshotsOfTheFollowedContractReplaceAllFourValues) {
  const CodeRecord cu = Code(1, "CU0805");
  TradeQuotes q{1, 2, 3, 4};
  EXPECT_EQ(HandleQuotePacket(Snapshot(1, "CU0805", 61500, 7, 61510, 9), cu, q), QuotePacketAction::kRefreshSnapshot);
  EXPECT_EQ(q.bid, 61500);
  EXPECT_EQ(q.bidVolume, 7);
  EXPECT_EQ(q.ask, 61510);
  EXPECT_EQ(q.askVolume, 9);
  // Another instrument, another market, a body one byte short: nothing.
  const TradeQuotes before = q;
  for (const std::string& body : {Snapshot(1, "CU0806", 1, 1, 1, 1), Snapshot(2, "CU0805", 1, 1, 1, 1),
                                  Snapshot(1, "CU0805", 1, 1, 1, 1).substr(0, 175)}) {
    EXPECT_EQ(HandleQuotePacket(body, cu, q), QuotePacketAction::kNone);
    EXPECT_EQ(q.bid, before.bid);
  }
}

TEST(TradeQuotes, PushesStoreOnlyTheFourShownFields) {
  const CodeRecord cu = Code(1, "CU0805");
  TradeQuotes q{100, 200, 10, 20};
  struct Case {
    std::string body;
    QuotePacketAction action;
    TradeQuotes after;
  } cases[] = {
      {Tick(1, "CU0805", {{15, 33}}), QuotePacketAction::kRefreshPushed, {100, 200, 33, 20}},  // bid volume alone
      {Tick(1, "CU0805", {{4, 1}, {9, 2}, {11, 3}}), QuotePacketAction::kNone, {100, 200, 33, 20}},
      {Tick(1, "CU0805", {{14, 99}, {16, 101}, {17, 5}}), QuotePacketAction::kRefreshPushed, {99, 101, 33, 5}},
      {Tick(1, "CU0806", {{14, 1}}), QuotePacketAction::kNone, {99, 101, 33, 5}},                // another instrument
      {Tick(1, "CU0805", {{14, 1}}).substr(0, 22), QuotePacketAction::kNone, {99, 101, 33, 5}},  // update cut short
      {Tick(1, "CU0805", {}, 1), QuotePacketAction::kNone, {99, 101, 33, 5}},                    // heads only
      {std::string("\x91\x00\x00\x00", 4), QuotePacketAction::kNone, {99, 101, 33, 5}},          // no head
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HandleQuotePacket(c.body, cu, q), c.action) << c.body.size();
    EXPECT_EQ(q.bid, c.after.bid);
    EXPECT_EQ(q.ask, c.after.ask);
    EXPECT_EQ(q.bidVolume, c.after.bidVolume);
    EXPECT_EQ(q.askVolume, c.after.askVolume);
  }
}

TEST(TradeQuotes, SignInRepliesAndShortBodies) {
  const CodeRecord cu = Code(1, "CU0805");
  TradeQuotes q;
  EXPECT_EQ(HandleQuotePacket(LoginReply(0), cu, q), QuotePacketAction::kSignedIn);
  EXPECT_EQ(HandleQuotePacket(LoginReply(3), cu, q), QuotePacketAction::kSignInRefused);
  EXPECT_EQ(HandleQuotePacket(LoginReply(0).substr(0, 80), cu, q), QuotePacketAction::kNone);
  // Bodies of fewer than 4 bytes are dropped, whatever their kind.
  for (size_t n = 0; n < 4; ++n)
    EXPECT_EQ(HandleQuotePacket(std::string("\x91\x00\x01", n), cu, q), QuotePacketAction::kNone) << n;
}

TEST(TradeQuotes, FieldsDifferFromTheQuoteClientOnlyWhereTheyMust) {
  QuoteBody body;
  body.SetFieldAt(29, 200);   // volume (id 10)
  body.SetFieldAt(33, 5000);  // amount (id 12)
  body.SetFieldAt(41, 400);   // the trading client's reference
  body.SetFieldAt(45, 300);   // the quote client's reference
  body.SetFieldAt(25, 500);   // last (id 9)
  body.SetFieldAt(49, 480);   // bid (id 14)
  EXPECT_EQ(GetTradeQuoteField(13, body), 25) << "amount / volume";
  EXPECT_EQ(GetTradeQuoteField(37, body), 100) << "last minus the field at 41";
  EXPECT_EQ(GetTradeQuoteField(38, body), 2500);
  EXPECT_EQ(GetTradeQuoteField(39, body), 0);
  EXPECT_EQ(GetTradeQuoteField(14, body), 480);
  body.SetFieldAt(29, 0);
  EXPECT_EQ(GetTradeQuoteField(13, body), 0) << "no volume";
  // The ratio in 64 bits: a 4-decimal price near the 32-bit limit.
  body.SetFieldAt(41, 2000000000);
  body.SetFieldAt(25, 2100000000);
  EXPECT_EQ(GetTradeQuoteField(38, body), 500);
}

TEST(TradeQuotes, CellTextsByIdAndDecimals) {
  struct Case {
    unsigned id;
    int32_t value;
    uint8_t decimals;
    const char16_t* text;
  } cases[] = {
      {14, 625, 0, u"625"},    {14, 625, 1, u"62.5"},   {14, 625, 2, u"6.25"},  {14, 625, 3, u"0.625"},
      {14, 625, 4, u"0.0625"}, {14, 625, 6, u"0.0625"},  // more decimals show 4
      {15, 0, 2, u"-"},        {17, 12, 2, u"12"},       // volumes are integers
      {13, 25, 0, u"25"},      {37, -150, 2, u"1.50"},  {38, 250, 0, u"2.50%"}, {39, 7, 0, u" "},
      {0, 1, 0, u"-"},         {1, 0, 0, u"cu0805"},    {2, 0, 0, u"CU0805"},
  };
  for (const auto& c : cases) {
    ColorRef color = 0;
    EXPECT_EQ(FormatTradeQuoteCell(c.id, c.value, 0, Code(1, "CU0805", c.decimals), color), c.text)
        << c.id << " " << c.value << " d" << int{c.decimals};
  }
}

}  // namespace
}  // namespace trading
