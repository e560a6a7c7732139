/*
 * Checks the quote-session messages byte for byte. Request builders are compared with buffers
 * filled in by hand at fixed offsets, and reply parsers are fed hand-built bodies, including cut
 * ones and ones whose counts promise more than they hold. Put and Bytes write the expected
 * layouts, and CodeBytes builds one 42-byte code-list record. Frames are a 10-byte header with a
 * little-endian body length, followed by the body. Each reply parser keeps only whole records and
 * rejects bodies below its minimum length.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/CodePage.h"
#include "session/QuoteMessages.h"

namespace session {
namespace {

// Expected bytes are written out field by field from the wire layout, never
// produced by the builders under test.
void Put(std::string& s, size_t offset, std::string_view bytes) {
  // Inside a buffer that is already full length, replace with the same count keeps the size.
  // Expected layouts are therefore created at full length and then filled field by field.
  s.replace(offset, bytes.size(), bytes);
}
// static_cast to char keeps the low byte, so values above 127 such as 0xCD become that exact byte.
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

TEST(QuoteRequests, FrameHeaderCarriesLengthAndFlagsTwice) {
  // The length goes into the first four bytes in little-endian order: 0x01020304 becomes 4, 3, 2,
  // 1. The flag bytes follow.
  EXPECT_EQ(BuildFrameHeader(0x01020304, 0), Bytes({4, 3, 2, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(BuildFrame("abc", kHistoryFrameFlags), Bytes({3, 0, 0, 0, 16, 16, 0, 0, 0, 0}) + "abc");
  // The trailing 9s fill bytes 6 to 9. The length 0x54 (84) and the flags 16 must still read
  // correctly.
  auto h = ParseFrameHeader(Bytes({0x54, 0, 0, 0, 16, 16, 9, 9, 9, 9}));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->bodyLength, 84u);
  EXPECT_EQ(h->flags, 16);
  // Nine bytes are one short of a header, so parsing fails.
  EXPECT_FALSE(ParseFrameHeader(std::string(9, '\0')));
}

TEST(QuoteRequests, LoginFieldsAreCutToTheirMaximum) {
  LoginRequest r;
  r.extraText = u"hid";
  r.userName = u"一二三四五六七八九十";  // 20 GBK bytes: fills the field but its last byte
  r.password = u"0123456789abcdefXYZ";   // cut at 16
  r.sessionId = 1234;
  r.clientValue = -2;
  // Login body of 77 bytes: extra text at offset 3, user name at 24 (21 bytes), password at 45 (16
  // bytes), then session id at 63 and client value at 67, both 32-bit little-endian. For example,
  // -2 is FE FF FF FF.
  std::string want(77, '\0');
  Put(want, 0, Bytes({0xCD, 0x00, 0x00}));
  Put(want, 3, "hid");
  Put(want, 24, platform::WideToGbkBytes(r.userName));
  Put(want, 45, "0123456789abcdef");
  Put(want, 63, Bytes({0xD2, 0x04, 0, 0}));
  Put(want, 67, Bytes({0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(BuildLoginRequest(r), want);

  r.userName = u"一二三四五六七八九十X";  // 21 bytes: cut at 20
  std::string cut = BuildLoginRequest(r);
  // The 21 GBK bytes exceed the 20 allowed. The builder keeps the first 20, and the field's last
  // byte stays zero.
  EXPECT_EQ(cut.substr(24, 21), platform::WideToGbkBytes(u"一二三四五六七八九十") + std::string(1, '\0'));
}

TEST(QuoteRequests, CodeListSubscribeKeepAliveAndHistoryLayouts) {
  // The code-list request is 51 bytes, and its argument goes at offset 45 as a 16-bit
  // little-endian value.
  std::string codeList(51, '\0');
  Put(codeList, 0, Bytes({0x8D, 0, 0, 1, 0}));
  Put(codeList, 45, Bytes({3, 0}));
  EXPECT_EQ(BuildCodeListRequest(3), codeList);

  EXPECT_EQ(BuildKeepAlive(), Bytes({0x78, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  std::string empty(25, '\0');
  Put(empty, 0, Bytes({0x84, 0}));
  // With no items, only the 25-byte head is sent, and its count is zero.
  EXPECT_EQ(BuildSubscribeRequest({}), empty);

  // Each item adds 10 bytes after the head: a 16-bit market (0x0102 is written as 2, 1) and an
  // 8-byte code field. The code is zero-padded or cut, so "ABCDEFGHIJ" keeps 8 bytes.
  std::vector<SubscribeItem> items = {{2, "cu0805"}, {0x0102, "ABCDEFGHIJ"}};
  std::string two(45, '\0');
  Put(two, 0, Bytes({0x84, 0, 0, 2, 0}));
  Put(two, 25, Bytes({2, 0}) + "cu0805");
  Put(two, 35, Bytes({2, 1}) + "ABCDEFGH");  // 8 bytes, no terminator
  EXPECT_EQ(BuildSubscribeRequest(items), two);
  std::vector<SubscribeItem> thirty(30, SubscribeItem{1, "x"});
  // 25 + 30 × 10 = 325, so 30 items are all written.
  EXPECT_EQ(BuildSubscribeRequest(thirty).size(), 325u);

  HistoryRequest h;
  h.periodKind = kPeriodDay;
  h.market = 1;
  h.quoteCode = "IF0812";
  h.sessionId = 7;
  h.text = std::string(40, 'r');
  std::string body = BuildHistoryRequest(h);
  // The history head is 44 bytes: period kind at offset 3, market at 6, code at 8, session id at
  // 20. The text is appended unchanged after it.
  std::string want(44, '\0');
  Put(want, 0, Bytes({0x93, 0, 0, 4}));
  Put(want, 6, Bytes({1, 0}) + "IF0812");
  Put(want, 20, Bytes({7, 0, 0, 0}));
  EXPECT_EQ(body, want + std::string(40, 'r'));
  std::string frame = BuildFrame(body, kHistoryFrameFlags);
  // 44 + 40 = 84 body bytes, which is the length the frame header reports.
  EXPECT_EQ(frame.substr(0, 6), Bytes({84, 0, 0, 0, 16, 16}));

  // Offsets print as unsigned. 3900000000 is above INT32_MAX and must not turn negative.
  EXPECT_EQ(MinuteDataRequestText(3900000000u), "reqkind=new,reqoffset=0-3900000000,klinetimes=1,");
  EXPECT_EQ(KLineRequestText(10, 4000000000u, 5), "reqkind=his,reqoffset=10-4000000000,klinetimes=5,");
}

TEST(QuoteReplies, BodySplitDropsBodiesShorterThanFour) {
  // Three bytes are too short to split, so the result is empty. With four bytes the payload starts
  // at offset 3, so byte 2 (9 here) is not part of it.
  EXPECT_FALSE(SplitBody(Bytes({0x78, 0, 0})));
  std::string fatal = Bytes({0xD0, 0, 9, 'x'});
  auto b = SplitBody(fatal);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->kind, KIND_FATAL);
  EXPECT_EQ(b->payload, "x");
}

TEST(QuoteReplies, LoginReplyReadsResultSessionAndOnlyTheIdsPresent) {
  // Login reply layout: session id at 63 (0x3039 = 12345), result at 77, a 16-bit id count at 79,
  // then 16-bit ids from offset 81.
  std::string body(81, '\0');
  Put(body, 0, Bytes({0xCD, 0}));
  Put(body, 63, Bytes({0x39, 0x30, 0, 0}));  // 12345
  body[77] = 3;
  Put(body, 79, Bytes({3, 0}));
  body += Bytes({5, 0, 6});  // 84 bytes: one whole id and half of another
  auto r = ParseLoginReply(body);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->sessionId, 12345);
  EXPECT_EQ(r->result, 3);
  EXPECT_EQ(r->marketIds, std::vector<uint16_t>{5});
  // Cutting the body to 80 bytes removes the id count's second byte, and the parse fails.
  EXPECT_FALSE(ParseLoginReply(body.substr(0, 80)));

  EXPECT_EQ(LoginResultText(0), u"验证成功!");
  EXPECT_EQ(LoginResultText(3), u"口令错误！");
  EXPECT_EQ(LoginResultText(8), u"没有权限或者错误的登陆来源!");
  // Result codes without their own text, such as 7 and 200, share one default text.
  EXPECT_EQ(LoginResultText(7), u"未知错误!");
  EXPECT_EQ(LoginResultText(200), u"未知错误!");
}

// One 42-byte code record: market at 0, filler AA BB, name from 4 to 20, the code at 21 and again
// at 30, decimals at 39, and a CC DD tail. The record is compared whole, so the filler bytes must
// survive.
std::string CodeBytes(uint16_t market, std::string_view name, std::string_view code, uint8_t decimals) {
  std::string r(42, '\0');
  Put(r, 0, Bytes({market & 0xFF, market >> 8, 0xAA, 0xBB}));
  Put(r, 4, name);
  Put(r, 21, code);
  Put(r, 30, code);
  r[39] = static_cast<char>(decimals);
  Put(r, 40, Bytes({0xCC, 0xDD}));
  return r;
}

TEST(QuoteReplies, CodeListReadsCountStampAndWholeRecordsOnly) {
  // The 70-byte head carries the record count at offset 9 and a signed stamp at 42. FF FF FF FF
  // reads as -1.
  std::string head(70, '\0');
  Put(head, 0, Bytes({0x6B, 0}));
  Put(head, 9, Bytes({3, 0, 0, 0}));
  Put(head, 42, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
  // A name of 17 bytes without terminator; the record count promises 3 but
  // two and a half records are present.
  std::string body =
      head + CodeBytes(2, "ABCDEFGHIJKLMNOPQ", "cu0805", 2) + CodeBytes(2, "x", "al0901", 0) + std::string(21, 'z');
  // Records start at offset 70 and take 42 bytes each. 70 + 84 + 21 leaves half a third record,
  // which is dropped even though the count says 3.
  auto r = ParseCodeListReply(body);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->recordCount, 3u);
  EXPECT_EQ(r->stamp, -1);
  ASSERT_EQ(r->records.size(), 2u);
  EXPECT_EQ(r->records[0].Market(), 2);
  EXPECT_EQ(r->records[0].Name(), "ABCDEFGHIJKLMNOPQ");
  EXPECT_EQ(r->records[0].QuoteCode(), "cu0805");
  EXPECT_EQ(r->records[0].PriceDecimals(), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->records[1].bytes.data()), 42),
            CodeBytes(2, "x", "al0901", 0));  // uninterpreted bytes kept

  // The head alone holds no record, so parsing fails. The kind byte 0x6C is rejected.
  EXPECT_FALSE(ParseCodeListReply(head));  // 70 bytes carry no list
  std::string otherKind = body;
  otherKind[0] = 0x6C;
  EXPECT_FALSE(ParseCodeListReply(otherKind));
}

TEST(QuoteReplies, SnapshotTakesNoMoreRecordsThanThePayloadHolds) {
  // Each snapshot record is 171 bytes: a 10-byte code part (16-bit market plus an 8-byte code),
  // then the quote body. The last price sits 25 bytes into the body.
  std::string rec(171, '\0');
  Put(rec, 0, Bytes({1, 0}) + "ABCDEFGH");       // code fills its 8 bytes
  Put(rec, 10 + 25, Bytes({0x10, 0x27, 0, 0}));  // last price 10000
  // A 16-bit count of 3, two whole records, then 170 bytes: one short of a third record, so 2
  // records are returned.
  std::string payload = Bytes({3, 0}) + rec + rec + std::string(170, '\0');
  auto records = ParseQuoteSnapshot(payload);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].QuoteCode(), "ABCDEFGH");
  EXPECT_EQ(GetQuoteField(kColLast, records[1].Body()), 10000);
  // One byte cannot hold the count. A count of 0 gives no records even when one follows.
  EXPECT_TRUE(ParseQuoteSnapshot(Bytes({5})).empty());
  EXPECT_TRUE(ParseQuoteSnapshot(Bytes({0, 0}) + rec).empty());
}

TEST(QuoteReplies, TickUpdatesBelongToTheirHeadsInOrder) {
  // A tick head is 15 bytes: market, an 8-byte code at 2, server time (little-endian) at 10, and
  // its update count at 14.
  auto head = [](uint16_t market, std::string_view code, uint8_t updates) {
    std::string h(15, '\0');
    Put(h, 0, Bytes({market, 0}));
    Put(h, 2, code);
    Put(h, 10, Bytes({1, 2, 3, 4}));
    h[14] = static_cast<char>(updates);
    return h;
  };
  // An update is 5 bytes: the column id, then an int32 copied in host order.
  auto update = [](uint8_t id, int32_t v) {
    std::string u(5, '\0');
    u[0] = static_cast<char>(id);
    std::memcpy(&u[1], &v, 4);  // little-endian host
    return u;
  };
  // All heads come first and all updates after them in one pool. Updates are handed out in head
  // order: the first head takes 1 update, the second takes 2.
  std::string payload =
      Bytes({2}) + head(1, "cu0805", 1) + head(2, "IF0812", 2) + update(9, 100) + update(14, -5) + update(16, 7);
  // 1 count byte + 2 × 15 head bytes + 3 × 5 update bytes = 46.
  ASSERT_EQ(payload.size(), 1u + 30 + 15);
  auto heads = ParseTick(payload);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].quoteCode, "cu0805");
  EXPECT_EQ(heads[0].serverTime, 0x04030201u);
  ASSERT_EQ(heads[0].updates.size(), 1u);
  EXPECT_EQ(heads[0].updates[0].columnId, 9);
  EXPECT_EQ(heads[0].updates[0].value, 100);
  ASSERT_EQ(heads[1].updates.size(), 2u);
  EXPECT_EQ(heads[1].updates[0].value, -5);
  EXPECT_EQ(heads[1].updates[1].columnId, 16);

  // Fewer updates than the heads announce: handed out in order until gone.
  auto cut = ParseTick(payload.substr(0, payload.size() - 7));
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].updates.size(), 1u);
  EXPECT_EQ(cut[1].updates.size(), 0u);
  // A count byte promising more heads than present.
  EXPECT_EQ(ParseTick(Bytes({200}) + head(1, "a", 0)).size(), 1u);
  EXPECT_TRUE(ParseTick("").empty());
}

TEST(QuoteReplies, HistoryHeadExtraBytesAndRecords) {
  // The history head is 24 bytes: period kind at 0, error code at 1, and a 16-bit extra-byte count
  // at 22. The extra bytes follow the head, then the records.
  std::string head(24, '\0');
  head[0] = kPeriodDay;
  Put(head, 22, Bytes({3, 0}));
  // 119 record bytes at 40 per day record give 2 records. The 39 leftover bytes are cut, so the
  // record view holds 80 bytes.
  std::string bars = head + "xyz" + std::string(40 * 2 + 39, 'b');  // the views point into it
  auto r = ParseHistoryReply(bars);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->errorCode, 0);
  EXPECT_EQ(r->extra, "xyz");
  EXPECT_EQ(r->RecordCount(), 2u);
  EXPECT_EQ(r->records.size(), 80u);

  head[0] = kPeriodMinuteLine;
  head[1] = 5;
  // The extra count of 0xFFFF exceeds the 30 bytes present. The extra part takes all 30, and no
  // records remain.
  Put(head, 22, Bytes({0xFF, 0xFF}));  // more extra bytes than present
  std::string shortExtra = head + std::string(30, 'm');
  r = ParseHistoryReply(shortExtra);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->errorCode, 5);
  EXPECT_EQ(r->extra.size(), 30u);
  EXPECT_EQ(r->RecordCount(), 0u);

  Put(head, 22, Bytes({0, 0}));
  std::string minutes = head + std::string(44, 'm');
  r = ParseHistoryReply(minutes);
  EXPECT_EQ(r->recordSize, kMinuteRecordSize);
  EXPECT_EQ(r->RecordCount(), 2u);
  // A bare 24-byte head gives zero records, while 23 bytes are too short and fail.
  EXPECT_EQ(ParseHistoryReply(head)->RecordCount(), 0u);
  EXPECT_FALSE(ParseHistoryReply(head.substr(0, 23)));
}

TEST(QuoteReplies, FatalTextStopsAtItsZeroOrThePayloadEnd) {
  // Text ends at the first zero byte. Without a zero, the whole payload is converted, and an empty
  // payload gives empty text.
  EXPECT_EQ(ParseFatalText(std::string("\xCF\xB5\xCD\xB3\0junk", 9)), u"系统");
  EXPECT_EQ(ParseFatalText("\xCF\xB5\xCD\xB3"), u"系统");
  EXPECT_EQ(ParseFatalText(""), u"");
}

}  // namespace
}  // namespace session
