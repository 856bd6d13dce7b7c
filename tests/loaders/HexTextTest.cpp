#include <gtest/gtest.h>

#include "loaders/HexText.h"

namespace kavlo {
namespace {

TEST(HexText, Output) {
  EXPECT_EQ(HexByte(0x0A), "0A");
  EXPECT_EQ(HexByte(0xF0), "F0");
  EXPECT_EQ(HexWord(0xABCD), "ABCD");
  struct Case {
    int32_t value;
    const char* text;
  };
  for (Case c : {Case{0x1ABCD, "1ABCD"}, Case{0xABCD, " ABCD"}, Case{0x2ABCD, "1ABCD"},
                 Case{-1, " FFFF"}, Case{0x10000, "10000"}, Case{0xFFFF, " FFFF"}}) {
    EXPECT_EQ(HexAddress(c.value), c.text) << c.value;
  }
}

TEST(HexText, ParseHexWordPassesOverNonDigitsAndKeepsTheLastFour) {
  struct Case {
    const char* text;
    uint16_t value;
  };
  for (Case c : {Case{"", 0}, Case{"xyz", 0}, Case{"1G", 1}, Case{"ab", 0xAB}, Case{"AbCd", 0xABCD},
                 Case{"12345", 0x2345}, Case{" 1 2", 0x12}, Case{"FFFF", 0xFFFF}}) {
    EXPECT_EQ(ParseHexWord(c.text), c.value) << c.text;
  }
}

TEST(HexText, ParseHexLongCountsEveryCharacterAsADigit) {
  struct Case {
    const char* text;
    uint32_t value;
  };
  for (Case c :
       {Case{"", 0}, Case{"100", 0x100}, Case{"1ffff", 0x1FFFF}, Case{"G", 16}, Case{" ", 233},
        Case{"1 ", 16 + 233}, Case{"123456", 0x123456}, Case{"FFFFFFFFF", 0xFFFFFFFF}}) {
    EXPECT_EQ(ParseHexLong(c.text), c.value) << c.text;
  }
}

}  // namespace
}  // namespace kavlo
