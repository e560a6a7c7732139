/*
 * Checks the quote-record helpers. They format fixed-point prices as text, read and store 32-bit
 * columns at fixed quote-body offsets, derive change, change ratio and difference from stored
 * columns, and pick text and colour by column kind. FormatFixed is compared with printf output
 * over powers of ten, signs and 32-bit limits. FormatQuoteCell additionally reads codes and price
 * decimals from a CodeRecord.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"
#include "session/QuoteRecord.h"

namespace session {
namespace {

std::string Utf8(const platform::WString& w) {
  return platform::WideToUtf8(w);
}

TEST(FormatFixed, ScalesByDecimals) {
  struct Case {
    int32_t value;
    uint8_t decimals;
    const char* text;
  } cases[] = {
      {12345, 2, "123.45"},         {12345, 0, "12345"}, {7, 3, "0.007"}, {-250, 2, "-2.50"},
      {123456789, 4, "12345.6789"}, {12345, 5, ""},      {1, 255, ""},
  };
  // Decimals above 4 give empty text, as the 5 and 255 cases show. -250 with 2 decimals gives
  // "-2.50".
  for (const auto& c : cases)
    EXPECT_EQ(Utf8(FormatFixed(c.value, c.decimals)), c.text) << c.value << "/" << +c.decimals;
}

// Prices are formatted with integers; the text must stay what printf made
// of value / 10^decimals (and of the ratio's float), digit for digit, also
// around every power of ten, below zero, at the 32-bit limits and where the
// ratio's float starts to round.
TEST(FormatFixed, SameTextAsPrintf) {
  static const char* const kFormats[] = {"%.0f", "%.1f", "%.2f", "%.3f", "%.4f"};
  std::vector<int64_t> values = {0, INT32_MAX, INT32_MIN + 1, INT32_MIN};
  // Each power of ten from 1 to 10^9, plus or minus one and negated, becomes a test value. These
  // are where carries and digit counts change.
  for (int64_t p = 1; p <= 1000000000; p *= 10)
    for (int64_t d : {-1, 0, 1}) values.insert(values.end(), {p + d, -(p + d)});
  for (int64_t v : values)
    for (uint8_t decimals = 0; decimals <= 4; ++decimals) {
      if (v < INT32_MIN || v > INT32_MAX) continue;
      char expected[64];
      // The expected text is printf of v / 10^decimals as a double. For example, 7 with 3 decimals
      // prints "0.007".
      std::snprintf(expected, sizeof expected, kFormats[decimals], static_cast<double>(v) / std::pow(10.0, decimals));
      EXPECT_EQ(Utf8(FormatFixed(static_cast<int32_t>(v), decimals)), expected) << v << "/" << +decimals;
    }
  for (int32_t ratio : {1, 99, 100, 12345, 999999, 1000000, 1000001, 16777217, 123456789, INT32_MAX}) {
    char expected[64];
    // The expected ratio text goes through float first. 16777217 cannot be held exactly as a
    // float, so the printed digits follow the float. The value passed in is -ratio, and only the
    // magnitude is printed.
    std::snprintf(expected, sizeof expected, "%.2f%%", static_cast<double>(static_cast<float>(ratio) * 0.01f));
    ColorRef colour = 0;
    EXPECT_EQ(Utf8(FormatQuoteField(kColChangeRatio, -ratio, 0, 2, colour)), expected) << ratio;
  }
}

// The body offsets of the stored columns, written out from the record layout.
TEST(QuoteField, ReadsAndStoresAtTheLayoutOffsets) {
  // Maps each column id to the body offset of its 32-bit little-endian value. The offsets do not
  // follow id order.
  struct Column {
    unsigned id;
    size_t offset;
  } columns[] = {
      {4, 21},   {5, 9},    {6, 45},   {7, 13},   {8, 17},   {9, 25},   {10, 29},  {11, 37},  {12, 33},
      {13, 41},  {14, 49},  {15, 53},  {16, 73},  {17, 77},  {18, 57},  {19, 61},  {20, 81},  {21, 85},
      {22, 65},  {23, 69},  {24, 89},  {25, 93},  {26, 113}, {27, 117}, {28, 129}, {29, 133}, {30, 121},
      {31, 125}, {32, 137}, {33, 141}, {34, 145}, {35, 149}, {46, 97},  {47, 101}, {48, 109},
  };
  for (const auto& c : columns) {
    QuoteBody body;
    platform::PutI32(body.bytes.data() + c.offset, 1000 + static_cast<int32_t>(c.id));
    EXPECT_EQ(GetQuoteField(c.id, body), 1000 + static_cast<int32_t>(c.id)) << "id " << c.id;

    QuoteBody stored;
    SetQuoteField(stored, c.id, -77);
    // Only ids 4 to 12 and 14 to 17 are stored. SetQuoteField on any other listed id leaves the
    // body all zero.
    bool settable = (c.id >= 4 && c.id <= 12) || (c.id >= 14 && c.id <= 17);
    EXPECT_EQ(platform::GetI32(stored.bytes.data() + c.offset), settable ? -77 : 0) << "id " << c.id;
    if (!settable) {
      EXPECT_EQ(stored, QuoteBody{}) << "id " << c.id;
    }
  }
  QuoteBody body;
  platform::PutU32(body.bytes.data(), 3900000000u);
  // The time column at offset 0 is read as int32. Casting back to uint32 recovers 3900000000.
  EXPECT_EQ(static_cast<uint32_t>(GetQuoteField(kColTime, body)), 3900000000u);
  // Ids outside the table read as 0.
  for (unsigned id : {0u, 1u, 2u, 36u, 40u, 45u, 49u, 60u}) EXPECT_EQ(GetQuoteField(id, body), 0) << id;
}

TEST(QuoteField, DerivedColumns) {
  // id 48 is not settable, so the lambda writes it directly at offset 109.
  auto body = [](int32_t last, int32_t reference, int32_t f11 = 0, int32_t f48 = 0) {
    QuoteBody b;
    SetQuoteField(b, kColLast, last);
    SetQuoteField(b, kColReference, reference);
    SetQuoteField(b, 11, f11);
    platform::PutI32(b.bytes.data() + 109, f48);
    return b;
  };
  EXPECT_EQ(GetQuoteField(kColChange, body(10250, 10000)), 250);
  // Change is last minus reference: 10250 - 10000 = 250. The ratio is in hundredths of a percent:
  // 250 × 10000 / 10000 = 250.
  EXPECT_EQ(GetQuoteField(kColChangeRatio, body(10250, 10000)), 250);
  EXPECT_EQ(GetQuoteField(kColChangeRatio, body(9999, 10000)), -1);  // truncated toward zero
  // A reference of 0 or below gives a ratio of 0 instead of dividing by it.
  EXPECT_EQ(GetQuoteField(kColChangeRatio, body(500, 0)), 0);
  EXPECT_EQ(GetQuoteField(kColChangeRatio, body(500, -3)), 0);
  // Prices of 200,000.0000 and more with 4 decimals: change x 10000 overflows 32 bits.
  EXPECT_EQ(GetQuoteField(kColChangeRatio, body(2'100'000'000, 2'000'000'000)), 500);
  EXPECT_EQ(GetQuoteField(kColChangeRatio, body(1'100'000'000, 1'000'000'000)), 1000);
  // With id 48 at zero, the difference equals the id 11 value, 70000.
  EXPECT_EQ(GetQuoteField(kColDifference, body(0, 0, 70000, 0)), 70000);
}

TEST(FormatQuoteField, TextAndColourByColumnKind) {
  struct Case {
    unsigned id;
    int32_t value, reference;
    uint8_t decimals;
    const char* text;
    ColorRef color;
  } cases[] = {
      {kColChange, -250, 0, 2, "2.50", kColorFall},
      {kColChange, 250, 0, 2, "2.50", kColorRise},
      {kColChange, 0, 0, 2, "-", kColorUnchanged},
      {kColChangeRatio, 123, 0, 2, "1.23%", kColorRise},
      {kColChangeRatio, -123, 0, 2, "1.23%", kColorFall},
      {kColChangeRatio, 0, 0, 2, "0.00%", kColorUnchanged},
      {kColDifference, 70000, 0, 2, "4464", kColorRise},
      {kColDifference, -5, 0, 2, "-5", kColorFall},
      {kColDifference, 65536, 0, 2, "0", kColorUnchanged},
      {kColVolume, 0, 0, 2, "-", kColorPlain},
      {kColVolume, 1, 0, 2, "1", kColorPlain},
      {48, -4, 0, 2, "-", kColorPlain},
      {kColLast, 10100, 10000, 2, "101.00", kColorRise},
      {kColLast, 10000, 10000, 2, "100.00", kColorUnchanged},
      {kColLast, 9900, 10000, 2, "99.00", kColorFall},
      {kColLast, 5, 0, 0, "5", kColorRise},
      // Compared as unsigned: a negative price is above every positive reference.
      {kColBid, -1, 10000, 0, "-1", kColorRise},
      {kColTime, 123, 0, 2, " ", kColorPlain},
      {36, 1, 0, 2, " ", kColorPlain},
      {42, 1, 0, 2, " ", kColorPlain},
      {60, 1, 0, 2, " ", kColorPlain},
      {1, 1, 0, 2, " ", kColorPlain},
  };
  // Change shows only the magnitude and takes its colour from the sign. Difference prints its low
  // 16 bits as signed: 70000 - 65536 = 4464, and 65536 gives 0. Price columns take their colour
  // from comparison with the reference.
  for (const auto& c : cases) {
    ColorRef color = 0x123456;
    EXPECT_EQ(Utf8(FormatQuoteField(c.id, c.value, c.reference, c.decimals, color)), c.text) << "id " << c.id;
    EXPECT_EQ(color, c.color) << "id " << c.id << " value " << c.value;
  }
  ColorRef color = 0;
  // The magnitude of INT32_MIN, 2147483648, does not fit in int32 and must still print in full.
  EXPECT_EQ(Utf8(FormatQuoteField(kColChange, INT32_MIN, 0, 0, color)), "2147483648");
}

TEST(FormatQuoteCell, CodesComeFromTheRecordBoundedByTheirFields) {
  CodeRecord code;
  code.SetTradeCode("cu0805");
  // A quote code that fills its whole field; the price decimals follow it.
  std::memcpy(code.bytes.data() + CodeRecord::kQuoteCodeOffset, "ABCDEFGHI", 9);
  code.SetPriceDecimals(1);
  ColorRef color = 0x123456;
  // kColNone returns "-" and leaves the caller's colour untouched.
  EXPECT_EQ(Utf8(FormatQuoteCell(kColNone, 5, 0, code, color)), "-");
  EXPECT_EQ(color, 0x123456u);
  EXPECT_EQ(Utf8(FormatQuoteCell(kColTradeCode, 0, 0, code, color)), "cu0805");
  EXPECT_EQ(color, kColorPlain);
  EXPECT_EQ(Utf8(FormatQuoteCell(kColQuoteCode, 0, 0, code, color)), "ABCDEFGHI");
  // The price decimals come from the code record: 12345 with 1 decimal gives "1234.5". It is
  // coloured as a rise because it is above the zero reference.
  EXPECT_EQ(Utf8(FormatQuoteCell(kColLast, 12345, 0, code, color)), "1234.5");
  EXPECT_EQ(color, kColorRise);
}

}  // namespace
}  // namespace session
