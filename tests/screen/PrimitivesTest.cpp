#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/dos/Console.h"
#include "screen/CursorShape.h"
#include "screen/Frames.h"
#include "screen/ScreenAreas.h"

namespace kavlo::test {
namespace {

// Every cell's attribute as the rectangle rule says: inside gets in, outside keeps out.
void ExpectArea(int x1, int y1, int x2, int y2, uint8_t in, uint8_t out) {
  bool inside[ScreenCells] = {};
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) inside[(y - 1) * ScreenColumns + x] = true;
  }
  for (int i = 0; i < ScreenCells; ++i) {
    ASSERT_EQ(Screen.cells[i].attribute, inside[i] ? in : out)
        << "cell " << i % 80 << "," << i / 80 + 1;
  }
}

TEST(Primitives, FillAndShadeRectangles) {
  TestWorld world(0);
  TextAttr = 0x1E;
  FillArea(13, 5, 24, 11, 7);
  ExpectArea(13, 5, 24, 11, 0x7E, 0x07);
  Screen = TextScreen{};
  for (ScreenCell& c : Screen.cells) c = {'x', 0x0F};
  ShadeArea(1, 3, 79, 24, 9);
  ExpectArea(1, 3, 79, 24, 0x1F, 0x0F);
  EXPECT_EQ(TestWorld::Cell(2, 3).character, 'x');
  for (ScreenCell& c : Screen.cells) c = {'x', 0x8F};
  ShadeArea(1, 4, 80, 23, 1);  // runs to column 0 of the next row
  ExpectArea(1, 4, 80, 23, 0x1F, 0x8F);
  EXPECT_EQ(TestWorld::Cell(1, 5).attribute, 0x1F);
  EXPECT_EQ(TestWorld::Cell(1, 4).attribute, 0x8F);
  for (ScreenCell& c : Screen.cells) c = {'x', 0x07};
  TextAttr = 0x07;
  FillArea(40, 2, 40, 6, 2);  // one column wide
  ExpectArea(40, 2, 40, 6, 0x27, 0x07);
  // Rows above and below the screen are left out; what follows the screen stays as it was.
  Screen = TextScreen{};
  Screen.cursorColumn = 5;
  FillArea(1, 0, 79, 0, 1);
  FillArea(1, 25, 80, 26, 1);  // column 80 of row 25 would be the cell after the last
  ExpectArea(1, 25, 79, 25, 0x17, 0x07);
  EXPECT_EQ(Screen.cursorColumn, 5);
}

TEST(Primitives, SaveAndRestoreAreaAndScreen) {
  TestWorld world(0);
  for (int i = 0; i < ScreenCells; ++i)
    Screen.cells[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 3)};
  TextScreen before = Screen;
  AreaBuffer buffer;
  for (ScreenCell& c : buffer) c = {'?', 0x99};
  SaveArea(27, 9, 65, 14, buffer);  // 39 x 6 cells
  EXPECT_EQ(buffer[233], TestWorld::Cell(66, 14));
  EXPECT_EQ(buffer[234], (ScreenCell{'?', 0x99}));
  TextAttr = 0x07;
  FillArea(27, 9, 65, 14, 4);
  RestoreArea(27, 9, 65, 14, buffer);
  EXPECT_TRUE(std::equal(before.cells, before.cells + ScreenCells, Screen.cells));
  // An area of more cells than the buffer holds: the first 513 only, nothing past them.
  struct Guarded {
    AreaBuffer area;
    ScreenCell guard{'!', 0x55};
  } big;
  SaveArea(0, 1, 79, 8, big.area);  // 640 cells
  EXPECT_EQ(big.area[512], Screen.cells[512]);
  EXPECT_EQ(big.guard, (ScreenCell{'!', 0x55}));
  ClearWindow();
  RestoreArea(0, 1, 79, 8, big.area);
  EXPECT_EQ(Screen.cells[512], before.cells[512]);
  EXPECT_EQ(Screen.cells[513], (ScreenCell{' ', 0x07}));
  // The whole screen: its cells and nothing past them, on either side.
  Screen = before;
  struct GuardedScreen {
    ScreenBuffer cells;
    ScreenCell guard{'!', 0x55};
  } whole;
  SaveScreen(whole.cells);
  EXPECT_EQ(whole.guard, (ScreenCell{'!', 0x55}));
  ClearWindow();
  int column = Screen.cursorColumn, row = Screen.cursorRow;
  RestoreScreen(whole.cells);
  EXPECT_TRUE(std::equal(before.cells, before.cells + ScreenCells, Screen.cells));
  EXPECT_EQ(Screen.cursorColumn, column);
  EXPECT_EQ(Screen.cursorRow, row);
}

TEST(Primitives, FrameBoxDrawsAndChecks) {
  TestWorld world(0);
  FrameBox('d', 'd', 28, 9, 50, 5, 0x0F);
  EXPECT_EQ(TestWorld::Cell(28, 9), (ScreenCell{201, 0x0F}));
  EXPECT_EQ(TestWorld::Cell(77, 9), (ScreenCell{187, 0x0F}));
  for (int y = 10; y <= 12; ++y) {
    EXPECT_EQ(TestWorld::Cell(28, y).character, 186);
    EXPECT_EQ(TestWorld::Cell(77, y).character, 186);
    EXPECT_EQ(TestWorld::Cell(29, y).character, ' ');
  }
  EXPECT_EQ(TestWorld::Cell(28, 13).character, 200);
  EXPECT_EQ(TestWorld::Cell(77, 13).character, 188);
  for (int x = 29; x <= 76; ++x) {
    EXPECT_EQ(TestWorld::Cell(x, 9), (ScreenCell{205, 0x0F}));
    EXPECT_EQ(TestWorld::Cell(x, 13).character, 205);
  }
  struct Case {
    char h, v;
    int column, row, width, height;
    int cellsDrawn;
  };
  for (Case c : {Case{'s', 'd', 10, 2, 2, 4, 8}, Case{'d', 's', 10, 2, 6, 2, 12},
                 Case{'d', 'd', 10, 0, 5, 5, 0}, Case{'d', 'd', 10, 26, 5, 5, 0},
                 Case{'d', 'd', 81, 2, 5, 5, 0}, Case{'d', 'd', 0, 2, 5, 5, 0},
                 Case{'d', 'd', 1, 1, 5, 5, 16}, Case{'d', 'd', 10, 2, 1, 5, 0},
                 Case{'d', 'd', 10, 2, 81, 5, 0}, Case{'d', 'd', 1, 2, 80, 5, 166},
                 Case{'d', 'd', 10, 2, 5, 1, 2}, Case{'d', 'd', 10, 2, 5, 26, 2},
                 Case{'d', 'd', 10, 25, 5, 1, 2}, Case{'d', 'd', 10, 256 + 2, 5, 5, 16},
                 Case{'d', 'd', 256 + 10, 2, 5, 5, 16}, Case{'d', 'd', 10, 2, 256 + 5, 5, 16},
                 Case{'d', 'd', 10, 2, 5, 256 + 5, 16}}) {
    Screen = TextScreen{};
    FrameBox(c.h, c.v, c.column, c.row, c.width, c.height, 0x1F);
    int drawn = 0;
    for (const ScreenCell& cell : Screen.cells) drawn += cell.attribute == 0x1F;
    EXPECT_EQ(drawn, c.cellsDrawn) << c.column << "," << c.row << " " << c.width << "x" << c.height;
  }
  struct Lines {
    char h, v;
    uint8_t topLeft, topRight, bottomLeft, bottomRight, across, down;
  };
  auto three = [](uint8_t a, uint8_t b, uint8_t c) {
    return std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
  };
  for (Lines l : {Lines{'s', 's', 218, 191, 192, 217, 196, 179},
                  Lines{'D', 's', 213, 184, 212, 190, 205, 179},
                  Lines{'s', 'D', 214, 183, 211, 189, 196, 186},
                  Lines{'x', 'd', 214, 183, 211, 189, 196, 186}}) {
    Screen = TextScreen{};
    FrameBox(l.h, l.v, 10, 2, 3, 3, 0x1F);
    EXPECT_EQ(TestWorld::Row(2).substr(9, 3), three(l.topLeft, l.across, l.topRight)) << l.h << l.v;
    EXPECT_EQ(TestWorld::Row(3).substr(9, 3), three(l.down, ' ', l.down)) << l.h << l.v;
    EXPECT_EQ(TestWorld::Row(4).substr(9, 3), three(l.bottomLeft, l.across, l.bottomRight))
        << l.h << l.v;
  }
  Screen = TextScreen{};
  VideoSegment = 0;  // never written through an unset segment
  FrameBox('d', 'd', 10, 2, 5, 5, 0x1F);
  EXPECT_EQ(TestWorld::Cell(10, 2), (ScreenCell{' ', 0x07}));
}

TEST(Primitives, DrawBoxInTheWorkWindowFramesTheFilledCells) {
  TestWorld world(0);
  SetWindow(2, 5, 80, 24);
  TextAttr = 0x4F;
  DrawBox(13, 1, 24, 7);
  for (int y = 5; y <= 11; ++y) {
    for (int x = 13; x <= 24; ++x) {
      bool edge = y == 5 || y == 11 || x == 13 || x == 24;
      EXPECT_EQ(Screen.cells[(y - 1) * ScreenColumns + x].attribute, edge ? 0x4F : 0x07)
          << x << "," << y;
    }
  }
  EXPECT_EQ(Screen.cells[4 * ScreenColumns + 13].character, 218);
  EXPECT_EQ(Screen.cells[10 * ScreenColumns + 24].character, 217);
  auto line = [](char left, char inside, char right) {
    std::string cells(12, inside);
    cells.front() = left;
    cells.back() = right;
    return cells;
  };
  EXPECT_EQ(TestWorld::Row(5).substr(13, 12), line('\xDA', '\xC4', '\xBF'));
  for (int y = 6; y <= 10; ++y)
    EXPECT_EQ(TestWorld::Row(y).substr(13, 12), line('\xB3', ' ', '\xB3')) << y;
  EXPECT_EQ(TestWorld::Row(11).substr(13, 12), line('\xC0', '\xC4', '\xD9'));
  EXPECT_EQ(WhereX(), 25);  // just right of the last corner
  EXPECT_EQ(WhereY(), 7);
}

TEST(Primitives, CursorShapes) {
  TestWorld world(0);
  SetCursorShape(3, 9);
  SaveCursorShape();
  CursorOff();
  EXPECT_EQ(Screen.cursorStart, 1);
  EXPECT_EQ(Screen.cursorEnd, 0);
  CursorOn();
  EXPECT_EQ(Screen.cursorStart, 6);
  EXPECT_EQ(Screen.cursorEnd, 7);
  RestoreCursorShape();
  EXPECT_EQ(Screen.cursorStart, 3);
  EXPECT_EQ(Screen.cursorEnd, 9);
}

}  // namespace
}  // namespace kavlo::test
