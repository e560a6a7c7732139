/*
 * Tests a quote-list feed that parses snapshot and tick payloads into bounded stores and then
 * writes the shown columns of matching instrument rows to a cell sink. Helpers build the wire
 * payloads byte by byte: 171-byte snapshot records behind a 2-byte count, and ticks made of an
 * announced head count, 15-byte heads and 5-byte updates. The first test checks only what Store
 * keeps and posts. The fixture then loads two rows from the server code table and picks columns
 * with Show. Push stores a payload and passes the returned lParam to Apply, so the recording sink
 * can be checked cell by cell.
 */
#include <gtest/gtest.h>

#include <map>

#include "screens/CInstrumentList.h"
#include "screens/CQuoteColumns.h"
#include "screens/CQuoteListFeed.h"
#include "session/QuoteMessages.h"
#include "tests/screens/main/ServerCodes.h"
#include "tests/screens/main/TestFolder.h"

namespace screens {
namespace {

using namespace screenstest;

struct Cell {
  platform::WString text;
  session::ColorRef color;
};

// Keeps the last text and color written to each (row, column) and counts every write, so a cell
// written twice appears once in cells but twice in writes.
class RecordingSink : public CQuoteCellSink {
 public:
  std::map<std::pair<int, int>, Cell> cells;
  int writes = 0;
  bool SetCellText(int row, int column, const platform::WString& text, session::ColorRef color) override {
    cells[{row, column}] = {text, color};
    ++writes;
    // Reports success to the feed for every write.
    return true;
  }
  const Cell* At(int row, int column) const {
    auto it = cells.find({row, column});
    // nullptr means the feed never wrote that cell.
    return it == cells.end() ? nullptr : &it->second;
  }
};

// One 171-byte snapshot record with the given body fields (offset -> value).
std::string QuoteRec(uint16_t market, const std::string& code, const std::map<size_t, int32_t>& fields) {
  // The 2-byte market, the 8-byte code and this 161-byte body make the 171 bytes; fields not given
  // stay zero.
  std::string body(161, '\0');
  // Each field overwrites four bytes at its body offset, so offsets must lie at least four apart
  // and fit inside the 161 bytes.
  for (const auto& [offset, value] : fields) body.replace(offset, 4, I32(value));
  return U16(market) + Field(code, 8) + body;
}

// The count is written as given, so it may announce more or fewer records than follow, as the
// Store cases need.
std::string Snapshot(uint16_t count, const std::vector<std::string>& records) {
  std::string p = U16(count);
  for (const auto& r : records) p += r;
  return p;
}

struct Head {
  uint16_t market;
  std::string code;
  uint8_t count;
};
std::string Tick(uint8_t announced, const std::vector<Head>& heads,
                 const std::vector<std::pair<uint8_t, int32_t>>& items) {
  // One byte announces the head count; the heads that follow need not match it.
  std::string p(1, static_cast<char>(announced));
  for (const auto& h : heads)
    p += U16(h.market) + Field(h.code, 8) + I32(0x12345678) + std::string(1, static_cast<char>(h.count));
  // Updates follow all the heads, 5 bytes each (column id, then value), and heads take them in
  // order by their counts.
  for (const auto& [id, value] : items) p += std::string(1, static_cast<char>(id)) + I32(value);
  return p;
}

bool Store(CQuoteListFeed& feed, uint16_t kind, const std::string& payload, uintptr_t& w, intptr_t& l) {
  // The payload lives in a buffer of exactly its length, so that a read past
  // it shows under the address sanitizer.
  std::vector<uint8_t> exact(payload.begin(), payload.end());
  return feed.Store(kind, static_cast<int>(exact.size()), exact.data(), w, l);
}

// Byte offsets within the 161-byte record body of the last price, the reference price, the holding
// and the previous holding, as the tests below read them back.
constexpr size_t kLast = 25, kRef = 45, kHold = 37, kPrevHold = 109;

TEST(QuoteListFeed, StoreKeepsWhatTheLimitsAndThePayloadAllow) {
  std::vector<std::string> forty;
  for (int i = 0; i < 40; ++i) forty.push_back(QuoteRec(0, "CU0703", {{kLast, i}}));
  std::vector<Head> heads35;
  std::vector<std::pair<uint8_t, int32_t>> items35;
  for (int i = 0; i < 35; ++i) {
    heads35.push_back({0, "CU0703", 1});
    items35.push_back({9, 1000 + i});
  }
  struct Case {
    const char* name;
    uint16_t kind;
    std::string payload;
    bool posted;
    uintptr_t wParam;
    intptr_t lParam;
    int snapshots, heads, updates;
  };
  // For snapshots, at most 30 records are kept and wParam is the stored count. A tail shorter than
  // 171 bytes is ignored (5 announced, 3 whole plus 2 bytes gives 3), and 172 bytes cannot hold
  // the count and one record, so nothing posts. For ticks, at most 30 heads are kept while all 35
  // updates count, wParam is the announced count and lParam 1. A 3-byte tail too short for a head
  // is dropped, and an update missing value bytes is not counted.
  const Case cases[] = {
      {"snapshot of 40", session::KIND_QUOTE, Snapshot(40, forty), true, 30, 0, 30, 0, 0},
      {"count 5, three records", session::KIND_QUOTE, Snapshot(5, {forty[0], forty[1], forty[2]}) + "xx", true, 3, 0, 3,
       0, 0},
      {"shorter than one record", session::KIND_QUOTE, Snapshot(1, {forty[0]}).substr(0, 172), false, 0, 0, 0, 0, 0},
      {"ticks of 35 heads", session::KIND_TICK, Tick(35, heads35, items35), true, 35, 1, 0, 30, 35},
      {"no heads", session::KIND_TICK, Tick(0, {}, {{9, 1}}), false, 0, 0, 0, 0, 0},
      {"fewer heads than announced", session::KIND_TICK, Tick(3, {{0, "CU0703", 1}, {0, "AL0703", 1}}, {}) + "abc",
       true, 3, 1, 0, 2, 0},
      {"part of an update", session::KIND_TICK, Tick(1, {{0, "CU0703", 2}}, {{9, 5}}) + "\x0a\x01", true, 1, 1, 0, 1,
       1},
      {"another kind", session::KIND_HISTORY, Snapshot(1, {forty[0]}), false, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    CQuoteListFeed feed;
    // Seeded with 99 so a Store that posts must overwrite both; when it does not post they are not
    // checked.
    uintptr_t w = 99;
    intptr_t l = 99;
    EXPECT_EQ(Store(feed, c.kind, c.payload, w, l), c.posted) << c.name;
    if (c.posted) {
      EXPECT_EQ(w, c.wParam) << c.name;
      EXPECT_EQ(l, c.lParam) << c.name;
    }
    EXPECT_EQ(feed.SnapshotCount(), c.snapshots) << c.name;
    EXPECT_EQ(feed.HeadCount(), c.heads) << c.name;
    EXPECT_EQ(feed.UpdateCount(), c.updates) << c.name;
  }
}

class FeedApplyTest : public ::testing::Test {
 protected:
  // Row 0 is cu and row 1 au, in the order assigned; the asserts pin the decimals that the
  // expected texts depend on.
  void SetUp() override {
    FillWithServerCodes(codes);
    session::CodeRecord rows[2];
    ASSERT_EQ(cu.priceDecimals, 0);
    ASSERT_EQ(au.priceDecimals, 2);
    ASSERT_TRUE(codes.FindCode(cu.market, cu.quoteCode, rows[0]));
    ASSERT_TRUE(codes.FindCode(au.market, au.quoteCode, rows[1]));
    list.Assign(rows, 2);
  }
  // Element 0 of the column id array holds the count and elements from 1 hold the ids, so the k-th
  // id shown is sink column k; clearing first drops the ids of an earlier call.
  void Show(std::initializer_list<uint16_t> ids) {
    auto& a = columns.ColumnIds();
    a = {};
    a[0] = static_cast<uint16_t>(ids.size());
    size_t k = 1;
    for (uint16_t id : ids) a[k++] = id;
  }
  void Push(uint16_t kind, const std::string& payload) {
    uintptr_t w;
    intptr_t l;
    // The test fails here if the payload is not posted; otherwise l, 0 for a snapshot and 1 for a
    // tick, goes on to Apply.
    ASSERT_TRUE(Store(feed, kind, payload, w, l));
    feed.Apply(l, list, columns, sink);
  }
  // The rows: a price without decimals and one with two; and an instrument
  // that is no row.
  const sim::Instrument& cu = *sim::FindContract("cu0805");
  const sim::Instrument& au = *sim::FindContract("au0806");
  const sim::Instrument& other = *sim::FindContract("a0805");
  session::CCodeTable codes;
  CInstrumentList list;
  CQuoteColumns columns;
  CQuoteListFeed feed;
  RecordingSink sink;
};

TEST_F(FeedApplyTest, SnapshotFillsEveryShownColumnOfTheRowsItNames) {
  Show({9, 37, 38, 39});
  // Three records but two rows: the record of the other instrument matches no row.
  Push(session::KIND_QUOTE,
       Snapshot(3, {QuoteRec(au.market, au.quoteCode, {{kLast, 17800}, {kRef, 17850}, {kHold, 900}, {kPrevHold, 1000}}),
                    QuoteRec(other.market, other.quoteCode, {{kLast, 1}}),
                    QuoteRec(cu.market, cu.quoteCode, {{kLast, 66300}, {kRef, 66200}})}));
  // The reference and previous holding are kept by row index, in list order, not in record order.
  EXPECT_EQ(feed.RefPrice(0), 66200);
  EXPECT_EQ(feed.RefPrice(1), 17850);
  EXPECT_EQ(feed.PrevVolume(1), 1000);
  struct Expect {
    int row, column;
    const char16_t* text;
    session::ColorRef color;
  };
  // Traced: cu gives (66300 - 66200) * 10000 / 66200 = 15, shown as 0.15% and rising. au 17800
  // with two decimals reads 178.00, and (17800 - 17850) * 10000 / 17850 = -28 shows without its
  // sign as 0.28%, falling.
  const Expect expected[] = {
      {0, 1, u"66300", session::kColorRise},
      {0, 3, u"0.15%", session::kColorRise},
      {1, 1, u"178.00", session::kColorFall},
      {1, 3, u"0.28%", session::kColorFall},
  };
  for (const auto& e : expected) {
    const Cell* c = sink.At(e.row, e.column);
    ASSERT_NE(c, nullptr) << e.row << "/" << e.column;
    EXPECT_EQ(c->text, e.text) << e.row << "/" << e.column;
    EXPECT_EQ(c->color, e.color) << e.row << "/" << e.column;
  }
  EXPECT_EQ(sink.writes, 8);  // the unknown instrument wrote nothing
}

TEST_F(FeedApplyTest, TicksWriteShownColumnsAndDeriveChangesOnlyFromShownFields) {
  Show({9, 37, 38, 39, 11});
  Push(session::KIND_QUOTE,
       Snapshot(1, {QuoteRec(cu.market, cu.quoteCode, {{kLast, 66200}, {kRef, 66200}, {kPrevHold, 500}})}));
  // Only the writes of the tick are left to check.
  sink.cells.clear();
  // A head of an instrument that is not a row, then the row's own head: the
  // row still finds its updates after the skipped ones.
  Push(session::KIND_TICK, Tick(2, {{other.market, other.quoteCode, 2}, {cu.market, cu.quoteCode, 3}},
                                {{9, 1}, {11, 2}, {9, 65538}, {11, 530}, {16, 65540}}));
  // 65538 is 662 below the reference of 66200, so it is falling; it also exceeds 16 bits and still
  // shows whole.
  ASSERT_NE(sink.At(0, 1), nullptr);
  EXPECT_EQ(sink.At(0, 1)->text, u"65538");
  EXPECT_EQ(sink.At(0, 1)->color, session::kColorFall);
  EXPECT_EQ(sink.At(0, 2)->text, u"662");    // change, without sign
  EXPECT_EQ(sink.At(0, 3)->text, u"1.00%");  // -662 * 10000 / 66200 = -100
  EXPECT_EQ(sink.At(0, 4)->text, u"30");     // 530 - 500
  EXPECT_EQ(sink.At(0, 5)->text, u"530");
  EXPECT_EQ(sink.cells.size(), 5u);  // 16 is not shown

  // Column 9 hidden: its pushed value derives nothing; 11 hidden: neither.
  Show({37, 38, 39});
  sink.cells.clear();
  Push(session::KIND_TICK, Tick(1, {{cu.market, cu.quoteCode, 2}}, {{9, 70000}, {11, 900}}));
  EXPECT_TRUE(sink.cells.empty());
}

TEST_F(FeedApplyTest, ChangeRatioHandlesNoReferenceAndPricesWhoseProductOverflows32Bits) {
  Show({9, 38});
  // No snapshot yet: the reference is 0, so the ratio is 0.
  Push(session::KIND_TICK, Tick(1, {{au.market, au.quoteCode, 1}}, {{9, 17900}}));
  ASSERT_NE(sink.At(1, 2), nullptr);
  EXPECT_EQ(sink.At(1, 2)->text, u"0.00%");
  EXPECT_EQ(sink.At(1, 2)->color, session::kColorUnchanged);
  // 300,000 x 10,000 does not fit 32 bits; the ratio is still 30.00%.
  Push(session::KIND_QUOTE, Snapshot(1, {QuoteRec(au.market, au.quoteCode, {{kLast, 1000000}, {kRef, 1000000}})}));
  // The change is 300,000 x 10,000 = 3,000,000,000, above the signed 32-bit maximum of
  // 2,147,483,647; divided by 1,000,000 it gives 3000, shown as 30.00%.
  Push(session::KIND_TICK, Tick(1, {{au.market, au.quoteCode, 1}}, {{9, 1300000}}));
  EXPECT_EQ(sink.At(1, 2)->text, u"30.00%");
  EXPECT_EQ(sink.At(1, 2)->color, session::kColorRise);
}

TEST_F(FeedApplyTest, UpdatesPastTheHundredAndFiftiethAreNotApplied) {
  Show({9});
  // The head of the other instrument takes these 148 updates, so the row's four start at the
  // 149th.
  std::vector<std::pair<uint8_t, int32_t>> items(148, {9, 1});
  items.push_back({9, 111});  // 149th and 150th belong to the row
  items.push_back({9, 222});
  items.push_back({9, 333});  // 151st and later: dropped
  items.push_back({9, 444});
  Push(session::KIND_TICK, Tick(2, {{other.market, other.quoteCode, 148}, {cu.market, cu.quoteCode, 4}}, items));
  // The stored count stops at 150, and the row's last applied value is its second one, overwriting
  // 111.
  EXPECT_EQ(feed.UpdateCount(), 150);
  ASSERT_NE(sink.At(0, 1), nullptr);
  EXPECT_EQ(sink.At(0, 1)->text, u"222");
}

}  // namespace
}  // namespace screens
