#include <gtest/gtest.h>

#include "session/PinyinConverter.h"

namespace session {
namespace {

TEST(PinyinInitials, NamesOfInstruments) {
  struct Case {
    std::u16string_view name;
    const char* initials;
  } cases[] = {
      {u"沪铜", "HT"},
      {u"黄金0812", "HJ0812"},
      {u"燃油", "RY"},
      {u"Cu0805", "CU0805"},
      {u"银行", "YH"},
      {u"重庆啤酒", "CQPJ"},
      {u"西藏药业", "XZYY"},
      {u"重", "Z"},
      {u"行", "X"},
      {u"藏", "C"},
      {u"招商银行", "ZSYH"},
      {u"啊", "A"},
      {u"昨", "Z"},
      {u"座", "Z"},
      {u"亍", "Z"},
      {u"齄", "Z"},
      {u"ａ。豆粕", "DP"},
      {u"", ""},
      {u"a b-1", "A B-1"},
      // A character GBK cannot hold becomes '?' and stays.
      {u"\u0e01", "?"},
  };
  CPinyinConverter converter;
  for (const auto& c : cases) EXPECT_EQ(converter.GetInitials(c.name), c.initials);
}

// Each letter starts at its first GB2312 code; the code before it belongs to
// the previous letter (or, before A, to nothing).
TEST(PinyinInitials, LetterBoundaries) {
  struct Boundary {
    unsigned code;
    char letter;
  } boundaries[] = {
      {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
      {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
      {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
      {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
  };
  auto of = [](unsigned code) {
    std::string bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    return CPinyinConverter::InitialsOfGbk(bytes);
  };
  for (size_t i = 0; i < std::size(boundaries); ++i) {
    EXPECT_EQ(of(boundaries[i].code), std::string(1, boundaries[i].letter)) << std::hex << boundaries[i].code;
    EXPECT_EQ(of(boundaries[i].code - 1), i == 0 ? "" : std::string(1, boundaries[i - 1].letter))
        << std::hex << boundaries[i].code - 1;
  }
  EXPECT_EQ(of(0xFEFE), "Z");
  EXPECT_EQ(of(0x8140), "");
}

TEST(PinyinInitials, LastLeadByteEndsTheWalk) {
  // The lead byte is read with the terminating zero; nothing after the text
  // is read and the walk ends there.
  EXPECT_EQ(CPinyinConverter::InitialsOfGbk("ab\xC0"), "ABK");
  EXPECT_EQ(CPinyinConverter::InitialsOfGbk("\xB0"), "");
  EXPECT_EQ(CPinyinConverter::InitialsOfGbk(std::string("x\0y", 3)), "X");
  // A zero trail byte inside the text ends it as well.
  EXPECT_EQ(CPinyinConverter::InitialsOfGbk(std::string("\xC0\0ab", 4)), "K");
}

}  // namespace
}  // namespace session
