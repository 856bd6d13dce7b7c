#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/dos/Console.h"
#include "screen/KeyInput.h"

namespace kavlo::test {
namespace {

// Counts the bells the console rings.
struct KeyInput : ::testing::Test {
  TestWorld world{0};
  BellCounter bells;
};

TEST_F(KeyInput, ReadKeyCodeGivesScanCodesOfExtendedKeys) {
  world.Type("a").Press(key::Left);
  uint8_t key = 9;
  EXPECT_EQ(ReadKeyCode(key), 0);
  EXPECT_EQ(key, 'a');
  EXPECT_EQ(ReadKeyCode(key), Scan::Left);
  EXPECT_EQ(key, 0);
}

TEST_F(KeyInput, ChooseKeyEchoesRefusesAndAccepts) {
  GoToXY(10, 3);
  world.Type("x").Press(key::Enter).Press(key::Esc).Press(key::Up).Type("y");
  uint8_t answer = 0;
  ChooseKey(answer, "NY", 10, 3);
  EXPECT_EQ(answer, 'Y');
  EXPECT_EQ(bells.bells, 3);  // x, Esc (not allowed) and the cursor key
  EXPECT_EQ(TestWorld::Cell(10, 3).character, 'Y');
  EXPECT_EQ(WhereX(), 10);
  world.Press(key::Esc);
  ChooseKey(answer, "NY\x1b", 10, 3);
  EXPECT_EQ(answer, 27);
  EXPECT_EQ(TestWorld::Cell(10, 3).character, 'Y');  // Esc allowed: not echoed
}

TEST_F(KeyInput, LineEditTypesLimitsErasesAndEscapes) {
  std::string text;
  world.Type("123456").Press(key::Backspace).Type("9").Press(key::Enter);
  LineEdit(text, 5);
  EXPECT_EQ(text, "12349");
  EXPECT_EQ(bells.bells, 1);
  EXPECT_EQ(TestWorld::Row(1).substr(0, 6), "12349 ");
  bells.bells = 0;
  world.Press(key::Backspace).Press(key::Up).Type("\x7f\x01\x80").Press(key::Enter);
  LineEdit(text, 5);
  EXPECT_EQ(text, "\x7f");  // 127 is a character; 1 and 128 are refused
  EXPECT_EQ(bells.bells, 4);
  world.Type("ab").Press(key::Esc);
  LineEdit(text, 30);
  EXPECT_EQ(text, EscText());
  world.Press(key::Enter);
  LineEdit(text, 30);
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace kavlo::test
