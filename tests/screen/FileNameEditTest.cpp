// The file-name field: its list of candidates on the line beside it, and names as it shows them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestWorld.h"
#include "platform/dos/Console.h"
#include "screen/FileNameEdit.h"

namespace kavlo::test {
namespace {

TEST(FileNameEdit, TheCandidatesShowOnASecondTabAndTheirLineGetsEveryCellBack) {
  TestWorld world(0);
  std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(world.dir);
  world.WriteFile("alpha-one.bin", std::string("1"));
  world.WriteFile("alpha-two.bin", std::string("2"));
  world.WriteFile(".alpha-hidden", std::string("3"));  // left out unless the part begins with "."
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
  for (const Case& c : {Case{"al\t\t", true}, Case{"\t\t", true}, Case{"alpha-\t", false},
                        Case{"alpha-one.bin\t\t", false}}) {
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

TEST(FileNameEdit, ANameCutToItsEndNeverCutsACaretFormInTwo) {
  const std::string mark(1, HiddenPartMark);
  struct Case {
    size_t width;
    std::string shown;
  };
  for (const Case& c :
       {Case{6, "ab^Hcd"}, Case{5, mark + "^Hcd"}, Case{4, mark + "cd"}, Case{0, "ab^Hcd"}}) {
    EXPECT_EQ(ShownFileName("ab\bcd", c.width), c.shown) << c.width;
  }
  EXPECT_EQ(VisibleFileName(std::string("\x01\x1f \x7f\xc3", 5)), "^A^_ \x7f\xc3");
}

// Keys from the world's script; the folder gains a name once the first Tab has been taken.
struct FolderChangingKeyboard : KeyboardBackend {
  ScriptedKeyboard& keys;
  std::filesystem::path added;
  int previous = 0;
  FolderChangingKeyboard(ScriptedKeyboard& script, std::filesystem::path name)
      : keys(script), added(std::move(name)) {
    SetKeyboardBackend(this);
  }
  ~FolderChangingKeyboard() override { SetKeyboardBackend(&keys); }
  int NextKey() override {
    if (previous == '\t' && !std::filesystem::exists(added)) std::ofstream(added) << "3";
    previous = keys.NextKey();
    return previous;
  }
};

TEST(FileNameEdit, ASecondTabListsWhatTheFirstFoundWithoutReadingTheFolderAgain) {
  TestWorld world(0);
  world.WriteFile("alpha-one.bin", std::string("1"));
  world.WriteFile("alpha-two.bin", std::string("2"));
  FolderChangingKeyboard keyboard(world.keyboard, world.dir / "alpha-three.bin");
  SetWindow(29, 10, 76, 12);
  FileNameHistory history;
  std::string name;
  world.Type((world.dir / "al").string() + "\t\t");
  EXPECT_THROW(FileNameEdit(name, 36, history), KeysExhausted);
  EXPECT_EQ(TestWorld::Row(11).substr(28, 29), " alpha-one.bin alpha-two.bin ");
}

}  // namespace
}  // namespace kavlo::test
