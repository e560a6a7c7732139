/*
 * Converts between byte strings and UTF-16 for a fixed set of code pages. UTF-8, Latin-1 and ASCII
 * are converted by arithmetic. CP1252 and CP936 use lookup tables that BuildTable fills once per
 * code page by asking iconv about every byte and every lead/trail pair, so conversion itself only
 * indexes arrays. MultiByteToWide and WideToMultiByte first pass the requested code page through
 * Resolve, so kCpAnsi and unknown numbers both land on AnsiCodePage(). They then dispatch to the
 * matching decoder or encoder.
 */
#include "platform/base/CodePage.h"

#include <iconv.h>

#include <array>
#include <memory>
#include <vector>

namespace platform {
namespace {

constexpr char16_t kDefaultWide = u'?';
constexpr char kDefaultByte = '?';

// Converts one short byte sequence with iconv; returns the UTF-16 unit or 0
// when iconv does not map it to exactly one BMP character.
char16_t DecodeUnit(iconv_t cd, const char* in, size_t len) {
  char16_t out[4] = {};
  char* inp = const_cast<char*>(in);
  size_t inLeft = len;
  char* outp = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof(out);
  // Resets the converter's shift state so that an earlier lookup cannot affect this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return 0;
  // Exactly two output bytes means one BMP unit. A character that needs a surrogate pair (four
  // bytes) is treated as undefined.
  if (sizeof(out) - outLeft != 2) return 0;
  return out[0];
}

// Decode and encode tables of a single- or double-byte code page, built once
// from the C library's converters so that conversion itself never calls iconv.
struct Table {
  std::array<char16_t, 256> single{};  // 0 = undefined; for a DBCS, lead bytes stay 0
  std::array<bool, 256> lead{};
  std::vector<char16_t> dbcs;          // [(lead << 8) | trail], 0 = undefined
  std::vector<uint16_t> encode;        // UTF-16 unit -> bytes (<= 0xFF single, else lead<<8|trail), 0 = none
};

std::unique_ptr<Table> BuildTable(const char* name, bool doubleByte) {
  auto t = std::make_unique<Table>();
  // Sized to every UTF-16 unit before iconv_open. A table whose converter cannot be opened still
  // has a full, all-zero encode table, so every nonzero byte then decodes as '?' and every nonzero
  // character encodes as '?'.
  t->encode.assign(0x10000, 0);
  iconv_t cd = iconv_open("UTF-16LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return t;
  for (int b = 0; b < 256; ++b) {
    // In a double-byte page, 0x81–0xFE are only lead bytes and are never looked up alone. 0x80 and
    // 0xFF still are.
    if (doubleByte && b >= 0x81 && b <= 0xFE) {
      t->lead[b] = true;
      continue;
    }
    char c = static_cast<char>(b);
    // Byte 0 stays undefined here; the decoder and encoder pass NUL through themselves.
    char16_t w = b == 0 ? 0 : DecodeUnit(cd, &c, 1);
    t->single[b] = w;
    // The first byte form found wins. Singles are scanned before pairs, and pairs in rising order,
    // so a character with both forms encodes as the single byte.
    if (w && !t->encode[w]) t->encode[w] = static_cast<uint16_t>(b);
  }
  if (doubleByte) {
    t->dbcs.assign(0x10000, 0);
    for (int l = 0x81; l <= 0xFE; ++l) {
      // Only trail bytes 0x40–0xFE are tried; pairs that iconv does not decode stay 0.
      for (int r = 0x40; r <= 0xFE; ++r) {
        char pair[2] = {static_cast<char>(l), static_cast<char>(r)};
        char16_t w = DecodeUnit(cd, pair, 2);
        if (!w) continue;
        // Codes from pairs are always at least 0x8140, so the encoder tells them from single bytes
        // by code > 0xFF.
        uint16_t code = static_cast<uint16_t>((l << 8) | r);
        t->dbcs[code] = w;
        if (!t->encode[w]) t->encode[w] = code;
      }
    }
  }
  iconv_close(cd);
  return t;
}

const Table& GbkTable() {
  // Built on first use. Initialisation of a function-local static is thread-safe, so concurrent
  // first calls build the table once.
  static const std::unique_ptr<Table> t = BuildTable("CP936", true);
  return *t;
}
const Table& Cp1252Table() {
  static const std::unique_ptr<Table> t = BuildTable("CP1252", false);
  return *t;
}

unsigned Resolve(unsigned cp) {
  // Example: 437 is not supported and resolves to 936, the same as 0.
  if (cp == kCpAnsi || !IsCodePageSupported(cp)) return AnsiCodePage();
  return cp;
}

WString DecodeTable(const Table& t, std::string_view in) {
  WString out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    auto b = static_cast<uint8_t>(in[i]);
    // NUL is passed through explicitly because single[0] is 0, which would otherwise turn into
    // '?'.
    if (b == 0) {
      out.push_back(0);
    } else if (t.lead[b]) {
      char16_t w = 0;
      // The index is at most 0xFEFF, inside the 0x10000-entry dbcs table. A lead that is the last
      // byte has no trail and gives '?'.
      if (i + 1 < in.size()) w = t.dbcs[(b << 8) | static_cast<uint8_t>(in[i + 1])];
      if (w) {
        out.push_back(w);
        ++i;
      } else {
        // Only the lead is consumed; the byte after it is decoded again on its own.
        out.push_back(kDefaultWide);
      }
    } else {
      char16_t w = t.single[b];
      out.push_back(w ? w : kDefaultWide);
    }
  }
  return out;
}

WString DecodeUtf8(std::string_view in) {
  WString out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    auto b = static_cast<uint8_t>(in[i]);
    uint32_t cp;
    size_t len;
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      cp = b & 0x1F;
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      cp = b & 0x0F;
      len = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      cp = b & 0x07;
      len = 4;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = i + len <= in.size();
    for (size_t k = 1; ok && k < len; ++k) {
      auto c = static_cast<uint8_t>(in[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, encoded surrogates and values above U+10FFFF.
    if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      // Only one byte is skipped, so the rest of a broken sequence is examined again. Example: E2
      // 82 41 gives U+FFFD, U+FFFD, 'A'.
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // Example: U+1F600 becomes 0xF600, giving D800+0x3D = D83D and DC00+0x200 = DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string EncodeUtf8(WStringView in) {
  std::string out;
  // Three bytes per unit is the most needed, since a surrogate pair is two units for four bytes.
  out.reserve(in.size() * 3);
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
      // Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A lone surrogate is written as U+FFFD, the three bytes EF BF BD.
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string EncodeTable(const Table& t, WStringView in) {
  std::string out;
  out.reserve(in.size() * 2);
  for (size_t i = 0; i < in.size(); ++i) {
    char16_t w = in[i];
    // NUL needs its own case because the encode table uses 0 to mean no mapping.
    if (w == 0) {
      out.push_back(0);
      continue;
    }
    // A surrogate pair is one character: one default character for both halves.
    if (w >= 0xD800 && w <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) ++i;
    uint16_t code = t.encode[w];
    if (!code) {
      out.push_back(kDefaultByte);
    } else if (code > 0xFF) {
      out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
    } else {
      out.push_back(static_cast<char>(code));
    }
  }
  return out;
}

}  // namespace

unsigned AnsiCodePage() { return kCpGbk; }

bool IsCodePageSupported(unsigned cp) {
  switch (cp) {
    // kCpAnsi counts as supported; Resolve turns it into the ANSI code page.
    case kCpAnsi:
    case kCpGbk:
    case kCp1252:
    case kCpAscii:
    case kCpLatin1:
    case kCpUtf8:
      return true;
    default:
      return false;
  }
}

WString MultiByteToWide(unsigned codePage, std::string_view bytes) {
  switch (Resolve(codePage)) {
    case kCpUtf8:
      return DecodeUtf8(bytes);
    case kCpLatin1: {
      WString out(bytes.size(), 0);
      // Latin-1 maps each byte to the unit of the same value.
      for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<uint8_t>(bytes[i]);
      return out;
    }
    case kCpAscii: {
      WString out(bytes.size(), 0);
      for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<uint8_t>(bytes[i]);
        out[i] = b < 0x80 ? b : kDefaultWide;
      }
      return out;
    }
    case kCp1252:
      return DecodeTable(Cp1252Table(), bytes);
    // Reached for kCpGbk, the only value Resolve can return besides the cases above.
    default:
      return DecodeTable(GbkTable(), bytes);
  }
}

std::string WideToMultiByte(unsigned codePage, WStringView text) {
  switch (Resolve(codePage)) {
    case kCpUtf8:
      return EncodeUtf8(text);
    case kCpLatin1:
    case kCpAscii: {
      // Example: U+00E9 becomes byte 0xE9 in Latin-1 but '?' in ASCII.
      const char16_t limit = Resolve(codePage) == kCpAscii ? 0x80 : 0x100;
      std::string out;
      out.reserve(text.size());
      for (size_t i = 0; i < text.size(); ++i) {
        char16_t w = text[i];
        // A surrogate pair is stepped over as one character. Its high half is above either limit,
        // so the pair yields a single '?'.
        if (w >= 0xD800 && w <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
        out.push_back(w < limit ? static_cast<char>(w) : kDefaultByte);
      }
      return out;
    }
    case kCp1252:
      return EncodeTable(Cp1252Table(), text);
    default:
      return EncodeTable(GbkTable(), text);
  }
}

}  // namespace platform
