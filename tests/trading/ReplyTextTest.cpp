// Reading the trading server's query replies: the split into pieces, the
// table of orders, positions and deals with its short and long rows, the
// funds form and the texts of a request without a reply.
#include <gtest/gtest.h>

#include <vector>

#include "trading/ReplyText.h"

namespace trading {
namespace {

using platform::WString;
using Rows = std::vector<std::vector<WString>>;

TEST(SplitString, PiecesBetweenSeparatorsAndAlwaysTheLastOne) {
  struct Case {
    const char16_t* text;
    const char16_t* separator;
    std::vector<WString> pieces;
  };
  const Case cases[] = {
      {u"a;b;c", u";", {u"a", u"b", u"c"}},
      {u"a;b;", u";", {u"a", u"b", u""}},  // a trailing separator gives an empty last piece
      {u";a", u";", {u"", u"a"}},
      {u"a;;b", u";", {u"a", u"", u"b"}},
      {u"abc", u";", {u"abc"}},  // no separator: the text itself
      {u"", u";", {u""}},        // empty text: one empty piece
      {u";", u";", {u"", u""}},
      {u"买;卖|平仓", u"|", {u"买;卖", u"平仓"}},
      {u"a<>b<>", u"<>", {u"a", u"b", u""}},  // a separator of several characters
      {u"a;b", u"", {u"a;b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(WString(c.text)));
    std::vector<WString> out{u"kept"};  // pieces are appended
    SplitString(c.text, c.separator, out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front(), u"kept");
    EXPECT_EQ(std::vector<WString>(out.begin() + 1, out.end()), c.pieces);
  }
}

TEST(ReplyTable, RowsShorterThanTheHeaderAreLeftOutAndLongerOnesCut) {
  struct Case {
    const char16_t* reply;
    std::vector<WString> headers;
    Rows rows;
  };
  const Case cases[] = {
      // Header of 5; rows of 5, 4 and 7 fields: the first whole, the second
      // left out, the third cut to 5.
      {u"h1;h2;h3;h4;h5|a1;a2;a3;a4;a5|b1;b2;b3;b4|c1;c2;c3;c4;c5;c6;c7",
       {u"h1", u"h2", u"h3", u"h4", u"h5"},
       {{u"a1", u"a2", u"a3", u"a4", u"a5"}, {u"c1", u"c2", u"c3", u"c4", u"c5"}}},
      // A trailing "|" gives an empty last row, which a header of more than
      // one field leaves out.
      {u"时间;号|09:01;1|09:02;2|", {u"时间", u"号"}, {{u"09:01", u"1"}, {u"09:02", u"2"}}},
      // With a one-field header that empty row is a row of one empty field.
      {u"号|1|", {u"号"}, {{u"1"}, {u""}}},
      {u"号|1;x;y", {u"号"}, {{u"1"}}},
      // Headers only.
      {u"a;b", {u"a", u"b"}, {}},
      {u"a;b|", {u"a", u"b"}, {}},
      // An empty reply: one empty header, no rows.
      {u"", {u""}, {}},
      // Empty fields count as fields.
      {u"a;b|;|x", {u"a", u"b"}, {{u"", u""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(WString(c.reply)));
    const ReplyTable t = ParseReplyTable(c.reply);
    EXPECT_EQ(t.headers, c.headers);
    EXPECT_EQ(t.rows, c.rows);
  }
}

TEST(FundsReply, PairsNamesWithValuesUpToTheShorterList) {
  using Pairs = std::vector<std::pair<WString, WString>>;
  struct Case {
    const char16_t* reply;
    Pairs items;
  };
  const Case cases[] = {
      {u"余额;可用;冻结;权益|100.00;90.00;10.00",
       {{u"余额", u"100.00"}, {u"可用", u"90.00"}, {u"冻结", u"10.00"}}},  // 4 names, 3 values
      {u"余额;可用|100.00;90.00;10.00", {{u"余额", u"100.00"}, {u"可用", u"90.00"}}},
      {u"余额|", {{u"余额", u""}}},
      {u"a|b|c", {{u"a", u"b|c"}}},  // values are everything after the first "|"
      {u"余额;可用", {}},            // no "|": nothing
      {u"|100.00", {}},              // a "|" only at the start: nothing
      {u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(WString(c.reply)));
    EXPECT_EQ(ParseFundsReply(c.reply), c.items);
  }
}

TEST(FailureText, AnEmptyOutSaysThatNoReplyCame) {
  EXPECT_EQ(FailureText(u"连接失败:111."), u"连接失败:111.");
  EXPECT_EQ(FailureText(u""), kNoReplyText);
  EXPECT_EQ(FailureText(u"", kOrderNoReplyText), kOrderNoReplyText);
}

}  // namespace
}  // namespace trading
