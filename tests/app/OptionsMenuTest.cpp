#include <gtest/gtest.h>

#include <tuple>

#include "TestWorld.h"
#include "app/MainScreen.h"
#include "app/MenuLists.h"
#include "app/OptionsMenu.h"
#include "app/ScreenLayout.h"
#include "app/Session.h"
#include "link/PortSet.h"
#include "loaders/FileFormats.h"
#include "loaders/Settings.h"
#include "platform/dos/Console.h"

namespace kavlo::test {
namespace {

using namespace key;

struct OptionsMenu : ::testing::Test {
  void Reset() {
    ResetSession();
    SetWindow(WorkWindow);
  }
  static std::string Caption(int item) { return TestWorld::Row(5 + item).substr(48, 15); }
  static std::string MethodCaption(LoadMethodCode method) {
    for (const LoadMethodCaption& row : LoadMethodCaptions) {
      if (row.method == method) return row.caption;
    }
    return "";
  }
};

TEST_F(OptionsMenu, EnterStepsEachSettingAndItsCaption) {
  TestWorld world(1);
  Reset();
  TextScreen before = Screen;
  int move = 9;
  for (LoadMethodCode method : {OddBytes, EvenBytes, AllBytes}) {
    OptionMenu[0].Caption.assign(1, '2');
    world.Press(Enter).Press(Esc);
    RunOptionsMenu(move);
    EXPECT_EQ(LoadMethod, method);
    EXPECT_EQ(OptionMenu[2].Caption, MethodCaption(method));
  }
  for (char type : {IntelHexFileType, SRecordFileType, BinaryFileType}) {
    OptionMenu[0].Caption.assign(1, '3');
    world.Press(Enter).Press(Esc);
    RunOptionsMenu(move);
    EXPECT_EQ(FileType, type);
    EXPECT_EQ(OptionMenu[3].Caption, FindFileFormat(type)->caption);
  }
  for (bool on : {true, false}) {
    OptionMenu[0].Caption.assign(1, '4');
    world.Press(Enter).Press(Esc);
    RunOptionsMenu(move);
    EXPECT_EQ(VerifyWrites, on);
    EXPECT_EQ(OptionMenu[4].Caption, VerifyCaptions[on ? 1 : 0]);
  }
  // Three presses in one opening: the menu reopens on the same item and shows the new caption.
  OptionMenu[0].Caption.assign(1, '2');
  world.Press(Enter, 2);
  EXPECT_THROW(RunOptionsMenu(move), KeysExhausted);
  EXPECT_EQ(Caption(2), MethodCaption(EvenBytes));
  EXPECT_EQ(TestWorld::Cell(49, 7).attribute, 0x4F);  // still highlighted
  EXPECT_EQ(TestWorld::Row(24).substr(2, 52),
            " : Press enter to select Load method (Odd,Even,All) ");
  // Every way out restores the screen under the menu.
  for (auto [leave, expected] : {std::pair{Esc, 0}, std::pair{Left, -1}, std::pair{Right, 1}}) {
    Screen = before;
    world.Press(leave);
    RunOptionsMenu(move);
    EXPECT_EQ(move, expected);
    for (int row = 5; row <= 12; ++row) EXPECT_EQ(TestWorld::Row(row), std::string(80, ' ')) << row;
  }
  OptionMenu[0].Caption.assign(1, '5');
  world.Press(Enter);
  RunOptionsMenu(move);
  EXPECT_EQ(move, 0);
}

TEST_F(OptionsMenu, PortFollowsTheBiosWords) {
  struct Case {
    int ports;  // simulated emulators from LPT1 up
    const char* setting;
    std::vector<uint16_t> steps;
  };
  for (const Case& c :
       {Case{3, nullptr, {0x278, 0x3BC, 0x378, 0x278}}, Case{2, nullptr, {0x278, 0x378, 0x278}},
        Case{1, nullptr, {0x378, 0x378}}, Case{0, "sim,none,absent", {0x378, 0x378}},
        Case{0, "none,absent,absent", {0x278, 0x3BC, 0x278}},
        Case{0, "none,none,absent", {0x3BC, 0x3BC}}}) {
    TestWorld world(c.ports);
    std::string error;
    if (c.setting != nullptr) {
      std::string setting = c.setting;
      if (setting.rfind("sim,", 0) == 0)
        setting = "sim:" + (world.dir / "a.bin").string() + setting.substr(3);
      ASSERT_TRUE(SetupPorts(setting.c_str(), {}, error)) << error;
      ChoosePort(PrinterPorts[0].base);
    }
    Reset();
    for (uint16_t expected : c.steps) {
      CyclePort();
      EXPECT_EQ(DataPort, expected) << c.ports << " " << (c.setting ? c.setting : "");
      EXPECT_EQ(StatusPort, expected + 1);
      EXPECT_EQ(ControlPort, expected + 2);
      int lpt = expected == 0x378 ? 1 : expected == 0x278 ? 2 : 3;
      EXPECT_EQ(OptionMenu[1].Caption, PortCaptions[lpt]);
    }
  }
  TestWorld world(2);
  Reset();
  ChoosePort(0x1234);  // neither L1 nor L2: back to LPT1
  CyclePort();
  EXPECT_EQ(DataPort, 0x378);
  std::string error;
  SetupPorts("none,none,none", {}, error);
  ChoosePort(0);
  CyclePort();
  EXPECT_EQ(DataPort, 0);  // no port at all: it never becomes a register of other hardware
  EXPECT_EQ(OptionMenu[1].Caption, PortCaptions[0]);
}

// A run starts with the captions of its settings and of the port start-up chose: LPT1, or none.
TEST_F(OptionsMenu, TheSessionStartsWithTheCaptionsOfItsSettingsAndPort) {
  for (int ports : {0, 1}) {
    TestWorld world(ports);
    LoadMethod = OddBytes;
    FileType = SRecordFileType;
    VerifyWrites = true;
    OptionMenu[MenuHeader].Caption.assign(1, '3');
    ResetSession();
    EXPECT_EQ(OptionMenu[MenuHeader].Caption, "1");
    EXPECT_EQ(OptionMenu[1].Caption, PortCaptions[ports]) << ports;
    EXPECT_EQ(OptionMenu[2].Caption, MethodCaption(AllBytes));
    EXPECT_EQ(OptionMenu[3].Caption, FindFileFormat(BinaryFileType)->caption);
    EXPECT_EQ(OptionMenu[4].Caption, VerifyCaptions[0]);
    EXPECT_EQ(LoadMethod, AllBytes);
    EXPECT_FALSE(VerifyWrites);
  }
  TestWorld world(3);
  ChoosePort(0x278);  // LPT2's word
  LoadMethod = EvenBytes;
  ShowOptionCaptions();
  EXPECT_EQ(OptionMenu[1].Caption, PortCaptions[2]);
  EXPECT_EQ(OptionMenu[2].Caption, MethodCaption(EvenBytes));
}

TEST_F(OptionsMenu, TheOpenMenuCoversItsAreaOnlyAndLeavesItAsItWas) {
  TestWorld world(1);
  Reset();
  for (int i = 0; i < ScreenCells; ++i) {
    Screen.cells[i] = {static_cast<uint8_t>('A' + i % 26), static_cast<uint8_t>(i % 251)};
  }
  TextScreen before = Screen;
  int move = 9;
  EXPECT_THROW(RunOptionsMenu(move), KeysExhausted);  // open, waiting for a key
  for (int item = 1; item <= 5; ++item) EXPECT_EQ(Caption(item), OptionMenu[item].Caption) << item;
  for (auto [x, y, corner] : {std::tuple{48, 5, 218}, std::tuple{64, 5, 191},
                              std::tuple{48, 11, 192}, std::tuple{64, 11, 217}}) {
    EXPECT_EQ(TestWorld::Cell(x, y).character, corner) << x << "," << y;
  }
  for (int row = 1; row <= 25; ++row) {
    for (int x = 1; x <= ScreenColumns; ++x) {
      bool frame = x >= 47 && x <= 65 && row >= 5 && row <= 12, shadow = x == 66 && row >= 6;
      if (frame || shadow || row == 24) continue;  // row 24: the item's help line
      EXPECT_EQ(TestWorld::Cell(x, row), before.cells[(row - 1) * 80 + x - 1]) << x << "," << row;
    }
  }
  Screen = before;
  world.keyboard.keys.clear();
  world.Press(Esc);
  RunOptionsMenu(move);
  for (int i = 0; i < 23 * ScreenColumns; ++i) ASSERT_EQ(Screen.cells[i], before.cells[i]) << i;
}

}  // namespace
}  // namespace kavlo::test
