#include <gtest/gtest.h>

#include <vector>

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
  EXPECT_EQ(HexAddress(0xABCD, '0'), "0ABCD");  // where addresses stand as five digits
  EXPECT_EQ(HexAddress(0x1ABCD, '0'), "1ABCD");
  struct Number {
    uint64_t value;
    size_t digits;
    const char* text;
  };
  for (Number c : {Number{0x20000, 5, "20000"}, Number{0xA, 5, "0000A"}, Number{0, 1, "0"},
                   Number{0xFEDCBA9876543210, 5, "FEDCBA9876543210"}}) {
    EXPECT_EQ(HexNumber(c.value, c.digits), c.text) << c.text;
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

// Each two-character field as ParseHexWord reads it, past the first field that is not two digits.
TEST(HexText, ParseHexFieldsReadEachFieldAsParseHexWordDoes) {
  struct Case {
    const char* text;
    std::vector<uint8_t> values;
  };
  for (const Case& c :
       {Case{"41aB", {0x41, 0xAB}}, Case{"4142", {0x41, 0x42, 0, 0}}, Case{"G1FF", {0x01, 0xFF}},
        Case{"41g2F0", {0x41, 0x02, 0xF0}}, Case{"1z", {0x01}}, Case{"414243", {0x41, 0x42}},
        Case{"41F", {0x41, 0x0F, 0}}, Case{"", {0}}}) {
    std::vector<uint8_t> values(c.values.size() + 1, 0x99);  // one more, that stays as it is
    ParseHexFields(c.text, values.data(), c.values.size());
    EXPECT_EQ(values.back(), 0x99) << c.text;
    values.pop_back();
    EXPECT_EQ(values, c.values) << c.text;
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
