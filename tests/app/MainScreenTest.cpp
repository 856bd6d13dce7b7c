// The main screen and its menu loop, with scripted keys on the simulated emulator. When the
// keys run out the loop is left by an exception, and the screen is looked at as it stands.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "app/MainScreen.h"
#include "app/MemoryView.h"
#include "app/MenuLists.h"
#include "app/ViewState.h"
#include "platform/dos/Console.h"

namespace kavlo::test {
namespace {

using namespace key;

struct MainScreen : ::testing::Test {
  TestWorld world{1};
  void SetUp() override {
    for (int a = 0; a < 0x20000; ++a) world.Memory()[a] = static_cast<uint8_t>(a * 7 + (a >> 8));
  }
  // Runs the face from the bar's first entry until the keys run out.
  void Run(int start = 1) {
    MainChoice = start;
    EXPECT_THROW(RunMainScreen(), KeysExhausted);
  }
  static int Highlighted() {  // the bar item shown white on green
    for (int i = 1; i <= 5; ++i) {
      if (TestWorld::Cell(MainMenuBar[i].Pos + 1, 3).attribute == 0x2F) return i;
    }
    return 0;
  }
  static bool FileMenuOpen() { return TestWorld::Row(6).substr(14, 10) == "   Load   "; }
  static bool OptionMenuOpen() { return TestWorld::Row(6).substr(48, 15) == PortCaptions[1]; }
};

TEST_F(MainScreen, LayoutColoursAndTheMemoryViewFromZero) {
  Run();
  EXPECT_EQ(TestWorld::Row(1).substr(0, 54),
            "                      EPROM Emulator KAVLO VER 2.1 DP2");
  EXPECT_EQ(TestWorld::Cell(23, 1).attribute, 0x0E);
  EXPECT_EQ(TestWorld::Row(2).substr(0, 73),
            "    Loads, shows, edits, fills and saves the memory of the EPROM emulator");
  EXPECT_EQ(TestWorld::Cell(10, 2).attribute, 0x0E);
  EXPECT_EQ(TestWorld::Row(3).substr(2, 9), "   Help  ");
  EXPECT_EQ(Highlighted(), 1);
  EXPECT_EQ(TestWorld::Cell(16, 3).attribute, 0x70);
  EXPECT_EQ(TestWorld::Cell(80, 3).attribute & 0x70, 0x70);  // the rest of the bar, light grey
  EXPECT_EQ(TestWorld::Cell(1, 4), (ScreenCell{218, 0x1F}));
  EXPECT_EQ(TestWorld::Cell(80, 24), (ScreenCell{217, 0x1F}));
  EXPECT_EQ(TestWorld::Cell(1, 23), (ScreenCell{179, 0x1F}));
  EXPECT_EQ(TestWorld::Row(5).substr(1, 70),
            "       0  1  2  3  4  5  6  7  - 8  9  A  B  C  D  E  F         ASCII ");
  EXPECT_EQ(TestWorld::Row(6).substr(1, 78), std::string(78, '-'));
  for (int line = 0; line < 16; ++line) {
    std::string row = TestWorld::Row(7 + line);
    char address[8];
    std::snprintf(address, sizeof address, "  %04X ", line * 16);
    EXPECT_EQ(row.substr(1, 7), address);
    for (int k = 0; k < 16; ++k) {
      uint8_t value = world.Memory()[line * 16 + k];
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", value);
      int column = k < 8 ? 8 + 3 * k : 10 + 3 * k;  // window column; the window starts at 2
      EXPECT_EQ(row.substr(column, 2), hex) << line << " " << k;
      EXPECT_EQ(static_cast<uint8_t>(row[61 + k]), DumpCharacter(value));
    }
    EXPECT_EQ(row.substr(32, 2), "- ");
  }
  EXPECT_EQ(TestWorld::Cell(3, 7).attribute, 0x17);   // address, light grey on blue
  EXPECT_EQ(TestWorld::Cell(9, 7).attribute, 0x13);   // hex, cyan
  EXPECT_EQ(TestWorld::Cell(62, 7).attribute, 0x1E);  // characters, yellow
  // Backgrounds cell by cell: black title rows and row 25, the grey bar with Help in green,
  // and blue from the frame's top row down to row 24.
  for (int row = 1; row <= 25; ++row) {
    for (int x = 1; x <= 80; ++x) {
      int background = row <= 2 || row == 25 ? 0 : row > 3 ? 1 : x >= 3 && x <= 11 ? 2 : 7;
      ASSERT_EQ(TestWorld::Cell(x, row).attribute >> 4, background) << x << "," << row;
    }
  }
}

// A port that is never granted: the main screen tells so over its titles, bar and frame, before
// the memory view, which would read the port.
struct RefusedPort : PortBackend {
  void Out(uint16_t, uint8_t) override {}
  uint8_t In(uint16_t) override { return 0; }
  bool Claim(PortRefusal& refusal) override {
    refusal.device = "/dev/parport0";
    return false;
  }
};

TEST_F(MainScreen, ARefusedPortIsToldOverTheBlueWorkArea) {
  static RefusedPort port;
  TestWorld::Attach(port);
  Run();  // the keys run out on the refusal's "Strike any key"
  EXPECT_NE(TestWorld::Row(11).find("Strike any key"), std::string::npos);
  EXPECT_EQ(TestWorld::Cell(30, 10).attribute, 0x3F);  // the reason, white on cyan
  EXPECT_EQ(TestWorld::Row(1).substr(22, 32), "EPROM Emulator KAVLO VER 2.1 DP2");
  EXPECT_EQ(TestWorld::Row(3).substr(2, 9), "   Help  ");
  EXPECT_EQ(TestWorld::Cell(1, 4), (ScreenCell{218, 0x1F}));
  EXPECT_EQ(TestWorld::Row(7).substr(1, 7), std::string(7, ' '));  // no view yet
  // Black title rows and row 25, the grey bar with nothing highlighted, blue from the frame's
  // top row down to row 24.
  for (int row = 1; row <= 25; ++row) {
    for (int x = 1; x <= (row >= 8 && row <= 15 ? 20 : 80); ++x) {  // clear of the dialog
      int background = row <= 2 || row == 25 ? 0 : row == 3 ? 7 : 1;
      ASSERT_EQ(TestWorld::Cell(x, row).attribute >> 4, background) << x << "," << row;
    }
  }
}

// A port chosen in the Options menu is claimed before File or Edit opens, which tells its
// refusal first.
TEST(MainScreenPorts, FileAndEditTellTheRefusalOfANewlyChosenPortBeforeTheyOpen) {
  for (int entry : {2, 3}) {
    TestWorld world(2);
    static RefusedPort port;
    TestWorld::Attach(port, 1);                                  // LPT2
    world.Press(Right, 3).Press(Enter).Press(Enter).Press(Esc);  // Option, Port: LPT2
    world.Press(Left, 4 - entry).Press(Enter);
    MainChoice = 1;
    EXPECT_THROW(RunMainScreen(), KeysExhausted);
    EXPECT_NE(TestWorld::Row(11).find("Strike any key"), std::string::npos) << entry;
    for (int row = 1; row <= 25; ++row) {  // neither File nor the editor has opened yet
      EXPECT_NE(TestWorld::Row(row).substr(14, 10), "   Load   ") << entry;
      EXPECT_EQ(TestWorld::Row(row).find("Alt-A"), std::string::npos) << entry;
    }
  }
}

TEST_F(MainScreen, QuitClearsTheScreenInTheAttributeFromBefore) {
  for (uint8_t before : {uint8_t{0x07}, uint8_t{0x4E}}) {
    TextAttr = before;
    MainChoice = 1;
    world.Press(Left).Press(Enter);
    RunMainScreen();
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(TestWorld::Row(row), std::string(80, ' '));
    EXPECT_EQ(TestWorld::Cell(40, 12).attribute, before);
    EXPECT_EQ(Screen.cursorStart, 6);
    EXPECT_EQ(Screen.cursorEnd, 7);
  }
}

// A byte typed in the editor brings back the cursor the screen had before the main screen.
TEST_F(MainScreen, TheEditorTypesUnderTheCursorFromBefore) {
  SetCursorShape(2, 7);
  world.Press(Right, 2).Press(Enter).Type("5");  // Edit, then a digit
  Run();
  EXPECT_EQ(Screen.cursorStart, 2);
  EXPECT_EQ(Screen.cursorEnd, 7);
}

TEST_F(MainScreen, FileLeftWaitsOnHelpThenRightOpensFile) {
  world.Press(Right).Press(Enter).Press(Left);  // File, then Left: Help, waiting
  Run();
  EXPECT_EQ(Highlighted(), 1);
  EXPECT_FALSE(FileMenuOpen());
  world.Press(Right).Press(Enter).Press(Left).Press(Right);  // open mode: File opens at once
  Run();
  EXPECT_TRUE(FileMenuOpen());
  world.Press(Right).Press(Enter).Press(Left).Press(Right).Press(Esc);  // Esc: closed mode on File
  Run();
  EXPECT_EQ(Highlighted(), 2);
  EXPECT_FALSE(FileMenuOpen());
}

TEST_F(MainScreen, OptionRightReachesQuitWhichWaitsForEnter) {
  world.Press(Right, 3).Press(Enter).Press(Right);
  Run();
  EXPECT_EQ(Highlighted(), 5);
  world.Press(Right, 3).Press(Enter).Press(Right).Press(Enter);
  MainChoice = 1;
  RunMainScreen();  // returns: quit
  EXPECT_TRUE(world.keyboard.keys.empty());
}

TEST_F(MainScreen, LeavingTheEditorEndsOpenMode) {
  world.Press(Enter).Press(Right).Press(Enter).Press(Esc).Press(Right);  // File, Edit, Esc, Right
  Run(2);
  EXPECT_EQ(Highlighted(), 4);
  EXPECT_FALSE(OptionMenuOpen());
}

// The help pages opened from the bar write in yellow on the blue the title lines leave.
TEST_F(MainScreen, HelpFromTheBarIsYellowOnBlue) {
  world.Press(Enter);
  Run();
  int found = 0;
  for (int row = 1; row <= 25; ++row) {
    size_t at = TestWorld::Row(row).find("PgDn : Next page");
    if (at == std::string::npos) continue;
    ++found;
    EXPECT_EQ(TestWorld::Cell(static_cast<int>(at) + 1, row).attribute, 0x1E);
  }
  EXPECT_EQ(found, 1);
}

TEST_F(MainScreen, HelpKeepsOpenMode) {
  world.Press(Right).Press(Enter).Press(Left).Press(Enter).Press(Esc).Press(Right);
  Run();
  EXPECT_TRUE(FileMenuOpen());
}

TEST(MemoryView, PagesAddressesAndTheCharacterRule) {
  TestWorld world(1);
  world.Memory()[0x1200] = 0x1F;
  world.Memory()[0x1201] = 0x20;
  world.Memory()[0x1202] = 0x7F;
  world.Memory()[0x1203] = 0x80;
  world.Memory()[0x1FFFF] = 'A';
  struct Case {
    EmulatorAddress asked, shown;
  };
  for (Case c : {Case{0x1FFFF, 0x1FF00}, Case{0x3FF80, 0x1FF00}, Case{0x1234, 0x1200}}) {
    ShowDumpPage(c.asked);
    EXPECT_EQ(CurrentAddress, c.shown);
    char address[8];
    std::snprintf(address, sizeof address, "%c%04X", c.shown > 0xFFFF ? '1' : ' ',
                  c.shown & 0xFFFF);
    EXPECT_EQ(TestWorld::Row(7).substr(2, 5), address);
    EXPECT_EQ(TestWorld::Row(22).substr(2, 5), std::string(address).substr(0, 3) + "F0");
  }
  EXPECT_EQ(TestWorld::Row(7).substr(61, 5), ". \x7f..");
  EXPECT_EQ(TestWorld::Cell(9, 5).attribute & 0x0F, 14);  // the header in yellow
  GoToXY(1, 1);  // the view leaves the window at column 2, row 5
  WriteChar('#');
  EXPECT_EQ(TestWorld::Cell(2, 5).character, '#');
  // The view turns its area blue whatever was under it: from row 4, column 2, through the first
  // cell of row 24; every other cell keeps its colours.
  for (ScreenCell& c : Screen.cells) c = {'x', 0x4F};
  TextAttr = 0x4F;
  ShowDumpPage(0);
  for (int i = 0; i < ScreenCells; ++i) {
    bool blue = i >= 3 * 80 + 1 && i <= 23 * 80;
    ASSERT_EQ(Screen.cells[i].attribute >> 4, blue ? 1 : 4) << i % 80 + 1 << "," << i / 80 + 1;
  }
  // Addresses past the top: "-- " and "-", and the drawing stops after the line that reaches it.
  Screen = TextScreen{};
  SetWindow(2, 5, 80, 24);
  DrawDumpLines(0x1FFF8);
  EXPECT_EQ(TestWorld::Row(5).substr(2, 5), "1FFF8");
  EXPECT_EQ(TestWorld::Row(5).substr(29, 3), "41 ");  // the last address is shown
  EXPECT_EQ(TestWorld::Row(5)[68], 'A');
  EXPECT_EQ(TestWorld::Row(5).substr(34, 24), "-- -- -- -- -- -- -- -- ");
  EXPECT_EQ(TestWorld::Row(5).substr(69, 8), "--------");
  EXPECT_EQ(TestWorld::Row(6), std::string(80, ' '));
  // A line that ends just below the top is followed by the one that holds it.
  Screen = TextScreen{};
  SetWindow(2, 5, 80, 24);
  DrawDumpLines(0x1FFEF);
  EXPECT_EQ(TestWorld::Row(6).substr(2, 8), "1FFFF 41");
  EXPECT_EQ(TestWorld::Row(7), std::string(80, ' '));
}

}  // namespace
}  // namespace kavlo::test
