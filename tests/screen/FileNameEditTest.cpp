// The file-name field's list of candidates on the line beside the field.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestWorld.h"
#include "platform/Console.h"
#include "screen/FileNameEdit.h"

namespace kavlo::test {
namespace {

TEST(FileNameEdit, TheCandidatesShowOnASecondTabAndTheirLineGetsEveryCellBack) {
  TestWorld world(0);
  std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(world.dir);
  world.WriteFile("alpha-one.bin", std::string("1"));
  world.WriteFile("alpha-two.bin", std::string("2"));
  SetWindow(29, 10, 76, 12);
  auto planted = [](int x) { return ScreenCell{static_cast<uint8_t>('a' + x % 26), 0x1E}; };
  auto plant = [&] {
    for (int x = 29; x <= 76; ++x) Screen.cells[10 * ScreenColumns + x - 1] = planted(x);
    GoToXY(1, 1);  // the field on the window's first row: the list goes on the second
  };
  FileNameHistory history;
  std::string name;
  // Only a second Tab in a row lists the names, and only when there is more than one.
  struct Case {
    std::string typed;
    bool listed;
  };
  for (const Case& c :
       {Case{"al\t\t", true}, Case{"alpha-\t", false}, Case{"alpha-one.bin\t\t", false}}) {
    plant();
    name.clear();
    world.keyboard.keys.clear();
    world.Type(c.typed);
    EXPECT_THROW(FileNameEdit(name, 36, history), KeysExhausted);
    EXPECT_EQ(TestWorld::Row(11).substr(28, 28) == " alpha-one.bin alpha-two.bin", c.listed)
        << c.typed;
  }
  plant();
  name.clear();
  world.keyboard.keys.clear();
  world.Type("al\t\t\r");
  FileNameEdit(name, 36, history);
  std::filesystem::current_path(home);
  EXPECT_EQ(name, "alpha-");
  for (int x = 29; x <= 76; ++x) EXPECT_EQ(TestWorld::Cell(x, 11), planted(x)) << x;
}

}  // namespace
}  // namespace kavlo::test
