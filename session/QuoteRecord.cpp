#include "session/QuoteRecord.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/base/Bytes.h"
#include "platform/base/CodePage.h"

namespace session {
namespace {

// Body offset of each stored column id; -1 where the id stores nothing.
constexpr int kFieldOffset[kColMax + 1] = {
    -1, -1,  -1,  0,   21,  9,   45,  13,  17,  25,  29,  37, 33, 41, 49, 53, 73, 77, 57, 61, 81, 85, 65,  69,  89,
    93, 113, 117, 129, 133, 121, 125, 137, 141, 145, 149, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 97, 101, 109,
};

int32_t Stored(const QuoteBody& body, unsigned id) {
  return platform::GetI32(body.bytes.data() + kFieldOffset[id]);
}

bool IsIntegerColumn(unsigned id) {
  switch (id) {
    case 10:
    case 11:
    case 12:
    case 15:
    case 17:
    case 19:
    case 21:
    case 23:
    case 25:
    case 27:
    case 29:
    case 31:
    case 33:
    case 46:
    case 47:
    case 48:
      return true;
    default:
      return false;
  }
}

platform::WString Ascii(const char* s) {
  platform::WString w;
  while (*s) w.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s++)));
  return w;
}

// The decimal digits of `value` (any sign) with a point before the last
// `decimals` of them: what printf("%.Nf", value / 10^N) prints, since that
// quotient's nearest double lies far closer to it than half the last place;
// made with integers because a live list formats hundreds of prices a
// second.
platform::WString FixedPoint(int64_t value, unsigned decimals) {
  char16_t buf[32];
  char16_t* end = buf + sizeof buf / sizeof buf[0];
  char16_t* p = end;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  unsigned digit = 0;
  do {
    if (digit == decimals && decimals > 0) *--p = u'.';
    *--p = static_cast<char16_t>(u'0' + magnitude % 10);
    magnitude /= 10;
    ++digit;
  } while (digit <= decimals || magnitude > 0);
  if (value < 0) *--p = u'-';
  return platform::WString(p, end);
}

// FormatFixed over a wider range, so that the magnitude of the most negative
// 32-bit change can be printed.
platform::WString FormatFixedWide(int64_t value, uint8_t decimals) {
  if (decimals > 4) return {};
  return FixedPoint(value, decimals);
}

// A ratio in hundredths of a percent as "%.2f%%" prints it from the float the
// screen has always computed (magnitude * 0.01f). Below a million hundredths
// that float lies within half a hundredth of the exact value, so the integer
// digits are the same; beyond, the float's own rounding shows and printf
// keeps it.
platform::WString PercentText(int64_t magnitude) {
  if (magnitude < 1000000) {
    platform::WString text = FixedPoint(magnitude, 2);
    text.push_back(u'%');
    return text;
  }
  const float percent = static_cast<float>(magnitude) * 0.01f;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f%%", static_cast<double>(percent));
  return Ascii(buf);
}

}  // namespace

QuoteBody QuoteBody::FromBytes(const void* p) {
  QuoteBody b;
  std::memcpy(b.bytes.data(), p, kSize);
  return b;
}
uint32_t QuoteBody::ServerTime() const {
  return platform::GetU32(bytes.data());
}
void QuoteBody::SetServerTime(uint32_t t) {
  platform::PutU32(bytes.data(), t);
}
int32_t QuoteBody::FieldAt(size_t offset) const {
  return platform::GetI32(bytes.data() + offset);
}
void QuoteBody::SetFieldAt(size_t offset, int32_t value) {
  platform::PutI32(bytes.data() + offset, value);
}

QuoteRecord QuoteRecord::FromBytes(const void* p) {
  QuoteRecord r;
  std::memcpy(r.bytes.data(), p, kSize);
  return r;
}
uint16_t QuoteRecord::Market() const {
  return platform::GetU16(bytes.data());
}
void QuoteRecord::SetMarket(uint16_t market) {
  platform::PutU16(bytes.data(), market);
}
std::string_view QuoteRecord::QuoteCode() const {
  return platform::GetField(bytes.data() + 2, kCodeSize);
}
void QuoteRecord::SetQuoteCode(std::string_view code) {
  platform::PutField(bytes.data() + 2, kCodeSize, code, kCodeSize);
}
QuoteBody QuoteRecord::Body() const {
  return QuoteBody::FromBytes(bytes.data() + 10);
}
void QuoteRecord::SetBody(const QuoteBody& body) {
  std::memcpy(bytes.data() + 10, body.bytes.data(), QuoteBody::kSize);
}

int32_t QuoteChange(const QuoteBody& body, size_t referenceOffset) {
  // Wraps like the 32-bit subtraction it stands for, without overflow.
  return static_cast<int32_t>(static_cast<uint32_t>(Stored(body, kColLast)) -
                              static_cast<uint32_t>(body.FieldAt(referenceOffset)));
}

int32_t QuoteChangeRatio(const QuoteBody& body, size_t referenceOffset) {
  // In 64 bits: with 4 decimals a price above about 21,474 overflows a
  // 32-bit product of the change and 10,000.
  int64_t ref = body.FieldAt(referenceOffset);
  if (ref <= 0) return 0;
  int64_t ratio = (static_cast<int64_t>(Stored(body, kColLast)) - ref) * 10000 / ref;
  if (ratio > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (ratio < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(ratio);
}

int32_t GetQuoteField(unsigned columnId, const QuoteBody& body) {
  switch (columnId) {
    case kColChange:
      return QuoteChange(body, static_cast<size_t>(kFieldOffset[kColReference]));
    case kColChangeRatio:
      return QuoteChangeRatio(body, static_cast<size_t>(kFieldOffset[kColReference]));
    case kColDifference:
      return static_cast<int32_t>(static_cast<uint32_t>(Stored(body, 11)) - static_cast<uint32_t>(Stored(body, 48)));
    default:
      if (columnId > kColMax || kFieldOffset[columnId] < 0) return 0;
      return Stored(body, columnId);
  }
}

void SetQuoteField(QuoteBody& body, unsigned columnId, int32_t value) {
  if ((columnId >= 4 && columnId <= 12) || (columnId >= 14 && columnId <= 17))
    platform::PutI32(body.bytes.data() + kFieldOffset[columnId], value);
}

platform::WString FormatFixed(int32_t value, uint8_t decimals) {
  return FormatFixedWide(value, decimals);
}

platform::WString FormatQuoteField(unsigned columnId, int32_t value, int32_t reference, uint8_t decimals,
                                   ColorRef& color) {
  if (columnId < 3 || columnId > kColMax || columnId == kColTime || columnId == 36 ||
      (columnId >= 40 && columnId <= 45)) {
    color = kColorPlain;
    return u" ";
  }
  if (IsIntegerColumn(columnId)) {
    color = kColorPlain;
    if (value < 1) return u"-";
    return FixedPoint(value, 0);
  }
  if (columnId == kColChange) {
    if (value == 0) {
      color = kColorUnchanged;
      return u"-";
    }
    color = value > 0 ? kColorRise : kColorFall;
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    return FormatFixedWide(magnitude, decimals);
  }
  if (columnId == kColChangeRatio) {
    if (value == 0) {
      color = kColorUnchanged;
      return u"0.00%";
    }
    color = value > 0 ? kColorRise : kColorFall;
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    return PercentText(magnitude);
  }
  if (columnId == kColDifference) {
    auto v = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value)));
    color = v > 0 ? kColorRise : v < 0 ? kColorFall : kColorUnchanged;
    return FixedPoint(v, 0);
  }
  auto v = static_cast<uint32_t>(value), r = static_cast<uint32_t>(reference);
  color = v > r ? kColorRise : v == r ? kColorUnchanged : kColorFall;
  return FormatFixedWide(value, decimals);
}

platform::WString FormatQuoteCell(unsigned columnId, int32_t value, int32_t reference, const CodeRecord& code,
                                  ColorRef& color) {
  switch (columnId) {
    case kColNone:
      return u"-";
    case kColTradeCode:
      color = kColorPlain;
      return platform::MultiByteToWide(platform::kCpAnsi, code.TradeCode());
    case kColQuoteCode:
      color = kColorPlain;
      return platform::MultiByteToWide(platform::kCpAnsi, code.QuoteCode());
    default:
      return FormatQuoteField(columnId, value, reference, code.PriceDecimals(), color);
  }
}

}  // namespace session
