// The loop the File and Options pull-downs share: closing a menu puts back the screen under it,
// and after a command the menu is drawn again where it was.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "app/FileCommands.h"
#include "app/MainScreen.h"
#include "app/MenuLists.h"
#include "app/OptionsMenu.h"
#include "app/ScreenLayout.h"
#include "platform/dos/Console.h"

namespace kavlo::test {
namespace {

using namespace key;

struct PullDowns : ::testing::Test {
  TestWorld world{1};
  void SetUp() override {
    for (int i = 0; i < ScreenCells; ++i) {  // a screen where every cell differs from its row's
      Screen.cells[i] = ScreenCell{static_cast<uint8_t>('A' + i % 26), static_cast<uint8_t>(i)};
    }
    SetWindow(WorkWindow);
  }
};

// Each list's header counts exactly the items after it, and each pull-down has one help line for
// every element of its list: a menu that gains or loses an item on one side only fails here.
TEST(MenuLists, EachHeaderCountsItsItemsAndEachItemHasAHelpLine) {
  TestWorld world(1);
  for (const MenuList* menu : {&MainMenuBar, &FileMenu, &OptionMenu}) {
    EXPECT_EQ(static_cast<size_t>((*menu)[MenuHeader].Pos), std::size(*menu) - 1);
    for (size_t i = 1; i < std::size(*menu); ++i) EXPECT_FALSE((*menu)[i].Caption.empty()) << i;
  }
  for (const HelpLineList* help : {&FileHelp, &OptionHelp}) {
    EXPECT_EQ(std::size(*help), std::size(FileMenu));
    for (size_t i = 1; i < std::size(*help); ++i) EXPECT_FALSE((*help)[i].empty()) << i;
  }
}

TEST_F(PullDowns, EscPutsBackTheScreenUnderEitherMenu) {
  struct Case {
    void (*run)(int&);
    uint8_t attributeAfter;  // the File menu leaves the text background blue, for the view
  };
  for (Case c : {Case{RunFileMenu, 0x1F}, Case{RunOptionsMenu, 0x4F}}) {
    TextScreen before = Screen;
    TextAttr = 0x4F;
    world.Press(Esc);
    int move = 9;
    c.run(move);
    EXPECT_EQ(move, 0);
    EXPECT_EQ(TextAttr, c.attributeAfter);
    for (int i = 0; i < ScreenCells; ++i) {
      if (i / ScreenColumns == 23) continue;  // row 24: the help line stays
      ASSERT_EQ(Screen.cells[i], before.cells[i])
          << "column " << i % 80 + 1 << " row " << i / 80 + 1;
    }
  }
}

TEST_F(PullDowns, EachMenuStandsUnderItsEntryOfTheBar) {
  struct Case {
    void (*run)(int&);
    int left, right;  // screen columns of the frame, from row 5 to row 11
  };
  for (Case c : {Case{RunFileMenu, 14, 25}, Case{RunOptionsMenu, 48, 64}}) {
    int move = 0;
    EXPECT_THROW(c.run(move), KeysExhausted);
    EXPECT_EQ(TestWorld::Cell(c.left, 5).character, 218) << c.left;
    EXPECT_EQ(TestWorld::Cell(c.right, 5).character, 191) << c.left;
    EXPECT_EQ(TestWorld::Cell(c.left, 11).character, 192) << c.left;
    EXPECT_EQ(TestWorld::Cell(c.right, 11).character, 217) << c.left;
  }
}

TEST_F(PullDowns, AfterACommandTheMenuStandsWhereItWas) {
  EXPECT_THROW(
      {
        int move = 0;
        RunOptionsMenu(move);
      },
      KeysExhausted);
  TextScreen first = Screen;
  world.Press(Enter);  // the port steps on; the menu is drawn again
  EXPECT_THROW(
      {
        int move = 0;
        RunOptionsMenu(move);
      },
      KeysExhausted);
  for (int row = 5; row <= 11; ++row) {
    for (int column : {48, 64}) {  // the frame's sides
      int i = (row - 1) * ScreenColumns + column - 1;
      EXPECT_EQ(Screen.cells[i], first.cells[i]) << "column " << column << " row " << row;
    }
  }
}

}  // namespace
}  // namespace kavlo::test
