#include <gtest/gtest.h>

#include "TestWorld.h"
#include "app/HelpPages.h"
#include "app/MainScreen.h"
#include "app/ScreenLayout.h"
#include "platform/dos/Console.h"

namespace kavlo::test {
namespace {

using namespace key;

// The page area, columns 2..79 of rows 5..23, is yellow on blue; every cell around it is kept.
void ExpectPageArea(const TextScreen& before) {
  for (int row = 1; row <= 25; ++row) {
    for (int x = 1; x <= 80; ++x) {
      if (x >= 2 && x <= 79 && row >= 5 && row <= 23) {
        ASSERT_EQ(TestWorld::Cell(x, row).attribute, 0x1E) << x << "," << row;
      } else {
        ASSERT_EQ(TestWorld::Cell(x, row), before.cells[(row - 1) * ScreenColumns + x - 1])
            << x << "," << row;
      }
    }
  }
}

TEST(HelpPages, PagesTurnOnlyByTheirKeysAndEscPutsTheScreenBack) {
  TestWorld world(0);
  for (int i = 0; i < ScreenCells; ++i)
    Screen.cells[i] = {static_cast<uint8_t>('a' + i % 26), 0x4F};
  SetWindow(WorkWindow);
  TextAttr = 0x1E;
  TextScreen before = Screen;
  // ignored on page 1 (the codes of Q and I are the scan codes of PgDn and PgUp)
  world.Press(PgUp).Press(Enter).Type("Q").Type("I");
  EXPECT_THROW(RunHelpPages(), KeysExhausted);
  EXPECT_EQ(TestWorld::Cell(8, 6).character, 0xDF);  // 2764: a mark at window column 7, row 2
  EXPECT_EQ(TestWorld::Row(9).substr(4, 13), "2764   8x8 Kb");
  EXPECT_EQ(TestWorld::Row(23).substr(55, 16), "PgDn : Next page");
  EXPECT_EQ(TestWorld::Cell(57, 23).attribute, 0x1E);
  ExpectPageArea(before);
  world.keyboard.keys.clear();
  world.Press(PgDn).Press(PgDn).Press(Enter);  // PgDn does nothing on page 2
  EXPECT_THROW(RunHelpPages(), KeysExhausted);
  EXPECT_EQ(TestWorld::Row(23).substr(1, 16), "     - LPT1 port");
  // the examples name KAVLO, and the usage screen's LPT2 example and blank line are left out
  EXPECT_EQ(TestWorld::Row(11).substr(1, 35), "        KAVLO filename -s        ; ");
  EXPECT_EQ(TestWorld::Row(12).substr(1, 11), "  Option : ");
  EXPECT_EQ(TestWorld::Row(23).substr(50, 21), " PgUp : Previous page");
  EXPECT_EQ(WhereY(), 19);
  ExpectPageArea(before);
  // the usage text over the whole top row: nothing of page 1 is left there
  EXPECT_EQ(TestWorld::Row(5).substr(1, 78),
            "  Usage : KAVLO <filename> <option>" + std::string(43, ' '));
  world.keyboard.keys.clear();
  world.Press(PgDn).Press(PgUp);  // to page 2 and back
  EXPECT_THROW(RunHelpPages(), KeysExhausted);
  EXPECT_EQ(TestWorld::Row(23).substr(50, 5), "     ");  // page 2's key line is gone
  EXPECT_EQ(TestWorld::Row(9).substr(4, 13), "2764   8x8 Kb");
  world.keyboard.keys.clear();
  Screen = before;
  world.Press(PgDn).Press(PgUp).Press(PgDn).Press(Esc);
  RunHelpPages();
  EXPECT_TRUE(std::equal(before.cells, before.cells + ScreenCells, Screen.cells));
  EXPECT_EQ(TextAttr, 0x1E);
}

}  // namespace
}  // namespace kavlo::test
