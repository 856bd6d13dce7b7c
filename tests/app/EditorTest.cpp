#include <gtest/gtest.h>

#include "TestWorld.h"
#include "app/Editor.h"
#include "app/MainScreen.h"
#include "app/MemoryView.h"
#include "app/ScreenLayout.h"
#include "app/ViewState.h"
#include "platform/dos/Console.h"

namespace kavlo::test {
namespace {

using namespace key;

struct Editor : ::testing::Test {
  TestWorld world{1};
  BellCounter bells;
  int move = 7;
  void SetUp() override {
    for (int a = 0; a < 0x20000; ++a) world.Memory()[a] = static_cast<uint8_t>(a);
    SavedCursorShape = {6, 7};
    SetWindow(WorkWindow);
  }
  // Runs the editor from CurrentAddress with the keys; ends with Esc unless told otherwise.
  void Edit(EmulatorAddress start, bool esc = true) {
    CurrentAddress = start;
    if (esc) world.Press(Esc);
    RunEditScreen(move);
  }
  // The cursor in editor-window terms: column and row (the window starts at screen 2, 7).
  static std::pair<int, int> Cursor() {
    return {Screen.cursorColumn - 1 + 1, Screen.cursorRow - 6 + 1};
  }
  static std::string FirstAddress() { return TestWorld::Row(7).substr(2, 5); }
};

TEST_F(Editor, CursorMovesJumpTheSeparatorAndStopAtEdges) {
  struct Case {
    std::vector<int> keys;
    int column, row, bells;
  };
  for (const Case& c :
       {Case{{Right, Right, Right, Right, Right, Right, Right}, 29, 1, 0},
        Case{{Right, Right, Right, Right, Right, Right, Right, Right}, 34, 1, 0},
        Case{{End, Left}, 52, 1, 0}, Case{{End, Right}, 55, 1, 1}, Case{{Left}, 8, 1, 1},
        Case{{Up}, 8, 1, 1}, Case{{CtrlEnd, Down}, 55, 16, 1}, Case{{CtrlEnd, Home}, 8, 16, 0},
        Case{{Down, Down, End, CtrlHome}, 8, 1, 0},
        Case{{Right, Right, Right, Right, Right, Right, Right, Right, Left}, 29, 1, 0},
        Case{{Right, Right, Right, Right, Right, Right, Right, Right, Right, Left}, 34, 1, 0},
        Case{{Down, Down, Down, Up}, 8, 3, 0}, Case{{CtrlEnd, Up}, 55, 15, 0}}) {
    bells.bells = 0;
    for (int k : c.keys) world.Press(k);
    try {
      Edit(0, false);
    } catch (const KeysExhausted&) {
    }
    EXPECT_EQ(Cursor(), std::make_pair(c.column, c.row)) << c.column << "," << c.row;
    EXPECT_EQ(bells.bells, c.bells) << c.column << "," << c.row;
  }
}

TEST_F(Editor, TypedBytesGoToTheDeviceAtOnce) {
  world.Press(Right, 2).Type("4").Press(Backspace).Type("a5");
  Edit(0x300);
  EXPECT_EQ(world.Memory()[0x302], 0xA5);
  EXPECT_EQ(world.Memory()[0x301], 0x01);
  EXPECT_EQ(TestWorld::Row(7).substr(14, 2), "A5");
  EXPECT_EQ(TestWorld::Cell(15, 7).attribute, 0x1E);
  EXPECT_EQ(TestWorld::Row(7).substr(63, 1), ".");
  EXPECT_EQ(move, 0);
  EXPECT_EQ(TextAttr & 0x70, 0x10);
  world.Type("7").Press(Esc);  // one digit, then Esc: nothing written, the editor ends
  Edit(0x300, false);
  EXPECT_EQ(world.Memory()[0x300], 0x00);
  EXPECT_EQ(TestWorld::Row(7).substr(8, 3), "7  ");
  world.Press(CtrlEnd).Type("1234");  // the last byte of row 16: written, the cursor stays
  Edit(0x300);
  EXPECT_EQ(world.Memory()[0x3FF], 0x34);
  EXPECT_EQ(Cursor(), std::make_pair(55, 16));
  // After the last byte of a line the next line's first; after the first half's last, the
  // second half's first.
  world.Press(End).Type("12");
  EXPECT_THROW(Edit(0x300, false), KeysExhausted);
  EXPECT_EQ(Cursor(), std::make_pair(8, 2));
  EXPECT_EQ(world.Memory()[0x30F], 0x12);
  world.keyboard.keys.clear();
  world.Press(Right, 7).Type("ab");
  EXPECT_THROW(Edit(0x300, false), KeysExhausted);
  EXPECT_EQ(Cursor(), std::make_pair(34, 1));
  EXPECT_EQ(world.Memory()[0x307], 0xAB);
  world.keyboard.keys.clear();
  world.Type("cdef");  // bytes typed one after another go to one byte after another
  EXPECT_THROW(Edit(0x300, false), KeysExhausted);
  EXPECT_EQ(Cursor(), std::make_pair(14, 1));
  EXPECT_EQ(world.Memory()[0x300], 0xCD);
  EXPECT_EQ(world.Memory()[0x301], 0xEF);
  world.keyboard.keys.clear();
  // Plain keys that are no hex digit do nothing; within an entry, other keys ring the bell.
  world.Type("zZ").Press(Enter).Type("9").Press(Up).Type("g9");
  bells.bells = 0;
  Edit(0x300);
  EXPECT_EQ(world.Memory()[0x300], 0x99);
  EXPECT_EQ(bells.bells, 2);
}

TEST_F(Editor, AltAJumpsToAnAddress) {
  struct Case {
    std::string typed;
    EmulatorAddress from;
    const char* page;
    int column, row;
  };
  for (const Case& c : {Case{"1FFFF", 0, "1FF00", 55, 16}, Case{"123", 0, " 0120", 17, 1},
                        Case{"2A", 0, " 0000", 40, 3}, Case{"FFFFF", 0, "1FF00", 55, 16}}) {
    world.Press(AltA).Type(c.typed).Press(Enter);
    Edit(c.from);
    EXPECT_EQ(FirstAddress(), c.page) << c.typed;
    EXPECT_EQ(Cursor(), std::make_pair(c.column, c.row)) << c.typed;
  }
  world.Press(AltA).Type("2A").Press(Esc);
  Edit(0);
  EXPECT_EQ(Cursor(), std::make_pair(8, 1));
  EXPECT_EQ(TestWorld::Row(12).find("ADDRESS"), std::string::npos);  // the little box is gone
  world.Press(AltA).Type("2A").Press(Enter);  // the block cursor shows where the jump landed
  EXPECT_THROW(Edit(0, false), KeysExhausted);
  auto shape = [] { return std::pair<int, int>{Screen.cursorStart, Screen.cursorEnd}; };
  EXPECT_EQ(shape(), std::make_pair(1, 12));
  // Any other key brings the normal cursor back.
  for (int next : {Up, Down, Left, Right, Home, End, CtrlHome, CtrlEnd, PgUp, PgDn, F1, int{'7'}}) {
    world.keyboard.keys.clear();
    world.Press(AltA).Type("2A").Press(Enter).Press(next);
    EXPECT_THROW(Edit(0, false), KeysExhausted);
    EXPECT_EQ(shape(), std::make_pair(6, 7)) << next;
  }
  world.keyboard.keys.clear();
  world.Press(AltA).Type("2A").Press(Esc);  // no address: the cursor stays normal
  EXPECT_THROW(Edit(0, false), KeysExhausted);
  EXPECT_EQ(Screen.cursorStart, 6);
}

TEST_F(Editor, FrameLegendAndTheGoToBoxThatLeavesNoTrace) {
  uint8_t attribute = TextAttr;
  Edit(0);
  EXPECT_EQ(TestWorld::Cell(1, 4).character, 218);
  EXPECT_EQ(TestWorld::Cell(80, 24).character, 217);
  EXPECT_EQ(TestWorld::Row(24).substr(2, 22), " Alt-A : Go to address");
  EXPECT_EQ(TestWorld::Cell(3, 24).attribute, 0x7E);  // yellow on light grey
  TextScreen before = Screen;
  world.Press(AltA).Type("2A").Press(Esc);
  TextAttr = attribute;
  Edit(0);
  for (int i = 0; i < ScreenCells; ++i) ASSERT_EQ(Screen.cells[i], before.cells[i]) << i;
  world.Press(AltA);
  EXPECT_THROW(Edit(0, false), KeysExhausted);  // the box waits for the address
  for (int row = 11; row <= 14; ++row) {        // the shadow: right of the box and below it
    for (int x = 47; x <= 48; ++x) {
      ScreenCell was = before.cells[(row - 1) * 80 + x - 1];
      uint8_t shaded = row == 11 ? was.attribute : static_cast<uint8_t>(was.attribute & 0x0F);
      EXPECT_EQ(TestWorld::Cell(x, row), (ScreenCell{was.character, shaded})) << x << "," << row;
    }
  }
  for (int x = 25; x <= 46; ++x) {
    ScreenCell was = before.cells[13 * 80 + x - 1];
    EXPECT_EQ(TestWorld::Cell(x, 14),
              (ScreenCell{was.character, static_cast<uint8_t>(was.attribute & 0x0F)}))
        << x;
  }
  EXPECT_EQ(TestWorld::Cell(25, 11).character, 218);
  EXPECT_EQ(TestWorld::Cell(45, 13).character, 217);
  EXPECT_EQ(TestWorld::Row(12).substr(26, 10), "ADDRESS : ");
  EXPECT_EQ(TestWorld::Cell(27, 12).attribute, 0x7E);
}

TEST_F(Editor, PagingLimits) {
  world.Press(AltA).Type("20").Press(Enter).Press(PgUp);
  bells.bells = 0;
  EXPECT_THROW(Edit(0, false), KeysExhausted);
  world.keyboard.keys.clear();
  world.Press(AltA).Type("20").Press(Enter).Press(PgDn).Press(PgUp);
  Edit(0x120);
  EXPECT_EQ(FirstAddress(), " 0020");
  EXPECT_EQ(CurrentAddress, 0x20);
  world.Press(PgUp);
  bells.bells = 0;
  Edit(0x20);
  EXPECT_EQ(bells.bells, 1);
  EXPECT_EQ(FirstAddress(), " 0020");
  world.Press(PgDn);
  Edit(0x1FE80);  // lowered to the last page, then PgDn does nothing
  EXPECT_EQ(FirstAddress(), "1FF00");
  bells.bells = 0;
  world.Press(PgDn);
  Edit(0x1FF00);
  EXPECT_EQ(FirstAddress(), "1FF00");
  EXPECT_EQ(bells.bells, 0);
}

TEST_F(Editor, OpeningAboveTheLastPageShowsTheLastPageWithTheCursorOnTheByte) {
  world.Type("42");
  Edit(0x1FFF8);
  EXPECT_EQ(FirstAddress(), "1FF00");
  EXPECT_EQ(TestWorld::Row(22).substr(2, 5), "1FFF0");
  EXPECT_EQ(world.Memory()[0x1FFF8], 0x42);  // typed on the byte the screen shows there
  EXPECT_EQ(TestWorld::Row(22).substr(34, 2), "42");
  world.Type("11");
  Edit(0x2FFF0);  // far above: the last page, from its start
  EXPECT_EQ(world.Memory()[0x1FF00], 0x11);
}

}  // namespace
}  // namespace kavlo::test
