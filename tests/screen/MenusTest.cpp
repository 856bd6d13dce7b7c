#include <gtest/gtest.h>

#include "TestWorld.h"
#include "app/MenuLists.h"
#include "platform/dos/Console.h"
#include "screen/Menus.h"

namespace kavlo::test {
namespace {

using key::Down;
using key::Enter;
using key::Esc;
using key::Left;
using key::Right;
using key::Up;

struct Menus : ::testing::Test {
  TestWorld world{0};
  void SetUp() override { TextAttr = 0x1E; }
  // Screen column (1-based) of a bar caption and its attribute.
  static uint8_t BarAttribute(int item) {
    return TestWorld::Cell(MainMenuBar[item].Pos + 1, 3).attribute;
  }
  int Bar(int choice, int openMode) {
    SetWindow(1, 1, 80, 25);
    MenuBar(choice, 1, 3, 80, 24, MainMenuBar, openMode);
    return choice;
  }
};

TEST_F(Menus, BarInClosedModeMovesAndWrapsAndReturnsOnEnter) {
  world.Press(Left).Press(Esc).Type("K").Press(Enter);
  EXPECT_EQ(Bar(1, 0), 5);
  EXPECT_EQ(BarAttribute(5), 0x2F);  // chosen: white on green
  EXPECT_EQ(BarAttribute(1), 0x70);
  EXPECT_EQ(TestWorld::Row(3).substr(64, 12), "    Quit    ");
  EXPECT_EQ(TextAttr, 0x1E);
  EXPECT_EQ(TestWorld::Cell(1, 4).attribute, 0x1F);  // the frame, white on blue
  EXPECT_EQ(TestWorld::Cell(1, 4).character, 218);
  world.Press(Right).Press(Enter);
  EXPECT_EQ(Bar(5, 0), 1);
}

TEST_F(Menus, BarInOpenModeSelectsFileAndOptionAtOnce) {
  EXPECT_EQ(Bar(2, 1), 2);  // no key read
  world.Press(Right);
  EXPECT_EQ(Bar(1, 1), 2);
  world.Press(Left);
  EXPECT_EQ(Bar(3, 1), 2);
  world.Press(Right);
  EXPECT_EQ(Bar(3, 1), 4);
  world.Press(Left);
  EXPECT_EQ(Bar(5, 1), 4);
  world.Press(Right).Press(Enter);
  EXPECT_EQ(Bar(5, -1), 1);  // Help still waits for Enter
  EXPECT_TRUE(world.keyboard.keys.empty());
}

struct PullDown : Menus {
  int choice = 0;
  int key = 0;
  void Open() {
    SetWindow(2, 5, 80, 24);
    PullDownMenu(choice, key, 13, 1, 24, 7, FileMenu, FileHelp);
  }
};

TEST_F(PullDown, DrawsFrameShadowHighlightAndHelpLine) {
  for (ScreenCell& c : Screen.cells) c = {'.', 0x1E};
  world.Press(Enter);
  Open();
  EXPECT_EQ(key, 13);
  EXPECT_EQ(choice, 1);
  // The frame covers screen columns 13..24 (from 0) of rows 5..11, light grey.
  EXPECT_EQ(TestWorld::Cell(14, 5), (ScreenCell{218, 0x7F}));
  EXPECT_EQ(TestWorld::Cell(25, 11), (ScreenCell{217, 0x7F}));
  EXPECT_EQ(TestWorld::Row(6).substr(14, 10), "   Load   ");
  EXPECT_EQ(TestWorld::Cell(15, 6).attribute, 0x4F);  // highlighted item: white on red
  EXPECT_EQ(TestWorld::Cell(15, 7).attribute, 0x70);
  // The shadow: columns 25..26 of rows 6..12 and columns 14..26 of row 12, black.
  for (int y = 6; y <= 12; ++y) {
    EXPECT_EQ(TestWorld::Cell(26, y).attribute, 0x0E) << y;
    EXPECT_EQ(TestWorld::Cell(27, y).attribute, 0x0E) << y;
    EXPECT_EQ(TestWorld::Cell(28, y).attribute, 0x1E) << y;
  }
  EXPECT_EQ(TestWorld::Cell(15, 12).attribute, 0x0E);
  EXPECT_EQ(TestWorld::Cell(14, 12).attribute, 0x1E);
  EXPECT_EQ(TestWorld::Row(24).substr(2, 76), FileHelp[1]);
  EXPECT_EQ(TestWorld::Cell(3, 24).attribute, 0x7E);  // yellow on light grey
  EXPECT_EQ(TextAttr, 0x1E);
  EXPECT_EQ(Screen.cursorStart, 6);
}

TEST_F(PullDown, MovesWrapsRemembersAndLeaves) {
  world.Press(Up).Press(Enter);
  Open();
  EXPECT_EQ(choice, 5);
  world.Press(Down, 5).Press(Enter);
  Open();
  EXPECT_EQ(choice, 5);
  world.Press(Down).Press(Down).Press(Esc);
  Open();
  EXPECT_EQ(key, 27);
  EXPECT_EQ(choice, 2);
  EXPECT_EQ(FileMenu[MenuHeader].Caption, "2");
  world.Type("KMq").Press(Right);  // typed letters never leave the menu
  Open();
  EXPECT_EQ(key, Right);
  EXPECT_EQ(choice, 2);
  EXPECT_EQ(TestWorld::Cell(15, 7).attribute, 0x70);  // left without highlight
  world.Press(Left);
  Open();
  EXPECT_EQ(key, Left);
}

}  // namespace
}  // namespace kavlo::test
