#include <gtest/gtest.h>

#include "platform/base/CodePage.h"

namespace platform {
namespace {

struct DecodeCase {
  const char* name;
  unsigned codePage;
  std::string bytes;
  std::u16string expected;
};

TEST(CodePage, DecodesAndRejectsBadInputSafely) {
  const DecodeCase cases[] = {
      {"gbk chinese", kCpGbk, "\xBB\xC6\xBD\xF0", u"黄金"},
      {"ansi is gbk", kCpAnsi, "\xC8\xBC\xD3\xCD", u"燃油"},
      {"gbk ascii mix", kCpGbk,
       "cu\xC2\xC1"
       "01",
       u"cu铝01"},
      {"gbk euro", kCpGbk, "\x80", u"\u20AC"},
      {"cut-off lead byte", kCpGbk, "a\xBB", u"a?"},
      {"lead with bad trail keeps the trail", kCpGbk, "\xBB\x30", u"?0"},
      {"undefined 0xFF", kCpGbk, "\xFF", u"?"},
      {"embedded zero kept", kCpGbk, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"utf8", kCpUtf8, "\xE6\xB2\xAA\xE9\x93\x9C", u"沪铜"},
      {"utf8 astral", kCpUtf8, "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"utf8 cut-off", kCpUtf8, "\xE6\xB2", u"\uFFFD\uFFFD"},
      {"utf8 overlong", kCpUtf8, "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"ascii high byte", kCpAscii, "A\xE9", u"A?"},
      {"latin1", kCpLatin1, "\xE9\xFF", u"\u00E9\u00FF"},
      {"cp1252 quotes", kCp1252, "\x93x\x94", u"\u201Cx\u201D"},
      {"cp1252 undefined", kCp1252, "\x81", u"?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MultiByteToWide(c.codePage, c.bytes), c.expected) << c.name;
  }
}

TEST(CodePage, EncodesWithDefaultCharacter) {
  struct Case {
    const char* name;
    unsigned codePage;
    std::u16string text;
    std::string expected;
  } cases[] = {
      {"gbk", kCpGbk, u"沪铜cu",
       "\xBB\xA6\xCD\xAD"
       "cu"},
      {"gbk unrepresentable", kCpGbk, u"a\u0E01b", "a?b"},
      {"surrogate pair is one default char", kCpGbk, u"\U0001F600", "?"},
      {"lone surrogate", kCpUtf8, std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
      {"latin1", kCpLatin1, u"\u00E9\u4E00", "\xE9?"},
      {"ascii", kCpAscii, u"A\u00E9", "A?"},
      {"cp1252", kCp1252, u"\u20AC", "\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideToMultiByte(c.codePage, c.text), c.expected) << c.name;
  }
}

TEST(CodePage, GbkRoundTripsEveryDefinedPair) {
  // Every double-byte code that decodes must encode back to itself, except
  // where two codes share one character (then the first code wins).
  size_t defined = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      auto wide = MultiByteToWide(kCpGbk, pair);
      if (wide.size() != 1) continue;
      ++defined;
      auto back = WideToMultiByte(kCpGbk, wide);
      EXPECT_EQ(MultiByteToWide(kCpGbk, back), wide);
    }
  }
  EXPECT_GT(defined, 21000u);
}

TEST(CodePage, GbkNamesOfTheInstrumentTablesBothWays) {
  // Names and the boundary characters the pinyin-initials search depends on:
  // the first and last level-1 and level-2 characters, full-width forms.
  const struct {
    std::u16string text;
    std::string gbk;
  } cases[] = {
      {u"啊", "\xB0\xA1"},
      {u"昨座", "\xD7\xF2\xD7\xF9"},
      {u"亍", "\xD8\xA1"},
      {u"齄", "\xF7\xFE"},
      {u"ａ。", "\xA3\xE1\xA1\xA3"},
      {u"重庆啤酒", "\xD6\xD8\xC7\xEC\xC6\xA1\xBE\xC6"},
      {u"西藏药业", "\xCE\xF7\xB2\xD8\xD2\xA9\xD2\xB5"},
      {u"银行", "\xD2\xF8\xD0\xD0"},
      {u"黄金0812",
       "\xBB\xC6\xBD\xF0"
       "0812"},
      {u"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WideToMultiByte(kCpGbk, c.text), c.gbk);
    EXPECT_EQ(MultiByteToWide(kCpGbk, c.gbk), c.text);
    EXPECT_EQ(MultiByteToWide(kCpAnsi, c.gbk), c.text);
  }
  // A name cut inside a character by a fixed-size field: the last half
  // character becomes the default character, nothing is read beyond.
  std::string field("\xD6\xD8\xC7\xEC\xC6", 5);
  EXPECT_EQ(MultiByteToWide(kCpGbk, std::string_view(field.data(), 5)), u"重庆?");
  EXPECT_EQ(MultiByteToWide(kCpGbk, std::string_view(field.data(), 1)), u"?");
  // Characters GBK has no code for.
  EXPECT_EQ(WideToMultiByte(kCpGbk, u"한국 cu"), "?? cu");
}

}  // namespace
}  // namespace platform
