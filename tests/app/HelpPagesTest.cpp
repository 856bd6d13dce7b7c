#include <gtest/gtest.h>

#include "TestWorld.h"
#include "app/HelpPages.h"
#include "app/MainScreen.h"
#include "platform/Console.h"

namespace kavlo::test {
namespace {

using namespace key;

TEST(HelpPages, PagesTurnOnlyByTheirKeysAndEscPutsTheScreenBack) {
  TestWorld world(0);
  for (int i = 0; i < ScreenCells; ++i)
    Screen.cells[i] = {static_cast<uint8_t>('a' + i % 26), 0x1E};
  SetWorkWindow();
  TextAttr = 0x1E;
  TextScreen before = Screen;
  world.Press(PgUp).Press(Enter).Type("Q").Type(
      "I");  // ignored on page 1 (the codes of Q and I are the scan codes of PgDn and PgUp)
  EXPECT_THROW(RunHelpPages(), KeysExhausted);
  EXPECT_EQ(TestWorld::Cell(8, 6).character, 0xDF);  // 2764: a mark at window column 7, row 2
  EXPECT_EQ(TestWorld::Row(9).substr(4, 13), "2764   8x8 Kb");
  EXPECT_EQ(TestWorld::Row(23).substr(55, 16), "PgDn : Next page");
  EXPECT_EQ(TestWorld::Cell(57, 23).attribute, 0x1E);
  for (int x = 1; x <= 80; ++x)
    EXPECT_EQ(TestWorld::Cell(x, 24), before.cells[23 * ScreenColumns + x - 1]);  // row 24 kept
  world.keyboard.keys.clear();
  world.Press(PgDn).Press(PgDn).Press(Enter);  // PgDn does nothing on page 2
  EXPECT_THROW(RunHelpPages(), KeysExhausted);
  EXPECT_EQ(TestWorld::Row(5).substr(3, 33), "Usage : KAVLO <filename> <option>");
  EXPECT_EQ(TestWorld::Row(23).substr(1, 16), "     - LPT1 port");
  EXPECT_EQ(TestWorld::Row(23).substr(50, 21), " PgUp : Previous page");
  EXPECT_EQ(WhereY(), 19);
  world.keyboard.keys.clear();
  Screen = before;
  world.Press(PgDn).Press(PgUp).Press(PgDn).Press(Esc);
  RunHelpPages();
  EXPECT_TRUE(std::equal(before.cells, before.cells + ScreenCells, Screen.cells));
  EXPECT_EQ(TextAttr, 0x1E);
}

}  // namespace
}  // namespace kavlo::test
