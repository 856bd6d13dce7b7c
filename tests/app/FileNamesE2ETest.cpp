// File names in the Load and Save dialogs, in a real pseudo-terminal over real folders: names
// longer than the field, Tab completion, "~/" and the names given before.
#include <gtest/gtest.h>

#include <filesystem>

#include "PtySession.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

namespace fs = std::filesystem;

const std::string Right = "\x1b[C", Up = "\x1b[A", Down = "\x1b[B", Backspace = "\x7f";
const std::string Mark = "\u25C4";  // the glyph left of a name shown by its end

// The dialogs' text window is screen columns 29..76 of rows 10..12.
struct FileNames : ::testing::Test {
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::vector<uint8_t> memoryBefore = RandomBytes(0x20000, 11);
  fs::path cwd = fs::current_path();
  void SetUp() override {
    files.WriteFile("memory.bin", memoryBefore);
    fs::create_directories(files.dir / "home");
    fs::current_path(files.dir);
  }
  void TearDown() override { fs::current_path(cwd); }
  std::unique_ptr<PtySession> Start() {
    auto session = std::make_unique<PtySession>(
        std::vector<std::string>{},
        std::vector<std::string>{"KAVLO_PORTS=sim:" + memory,
                                 "HOME=" + (files.dir / "home").string()});
    EXPECT_TRUE(session->WaitForText(3, "Help"));
    return session;
  }
  // The 48 columns of the dialog's window on a row, as UTF-8.
  static std::string WindowRow(PtySession& session, int row) {
    std::string text;
    std::string cells = session.Row(row);
    // Columns 1..28 are single-byte here: the memory view's frame is left of them.
    size_t at = 0;
    for (int column = 1; column < 29; ++column) at = NextCharacter(cells, at);
    size_t end = at;
    for (int column = 29; column <= 76; ++column) end = NextCharacter(cells, end);
    return cells.substr(at, end - at);
  }
  static size_t NextCharacter(const std::string& text, size_t at) {
    do ++at;
    while (at < text.size() && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80);
    return at;
  }
  // Waits until the window row is text padded with blanks to the window's width.
  static bool WaitForWindowRow(PtySession& session, int row, const std::string& text) {
    std::string expected = text;
    size_t glyphs = 0;
    for (size_t i = 0; i < text.size(); ++i)
      glyphs += (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80;
    expected.append(48 - glyphs, ' ');
    session.WaitFor([&] { return WindowRow(session, row) == expected; });
    EXPECT_EQ(WindowRow(session, row), expected) << "row " << row;
    return WindowRow(session, row) == expected;
  }
  static void OpenLoad(PtySession& session) {
    session.Send(Right + "\r\r");  // File, Load
    ASSERT_TRUE(WaitForWindowRow(session, 10, " FILE NAME :"));
  }
  static void WaitWhile(PtySession& session, int row, const std::string& text) {
    session.WaitFor([&] { return session.Row(row).find(text) == std::string::npos; });
  }
  static void WaitForBells(PtySession& session, int bells) {
    session.WaitFor([&] { return session.Bells() >= bells; });
  }
};

TEST_F(FileNames, ALoadAndASaveThroughPathsLongerThanTheField) {
  fs::create_directories(files.dir / "projects/board-rev2/build-output");
  std::string image = "projects/board-rev2/build-output/firmware-image.bin";
  std::string copy = "projects/board-rev2/build-output/saved-copy-of-the-image.bin";
  std::vector<uint8_t> bytes = RandomBytes(300, 3);
  files.WriteFile(image, bytes);
  auto session = Start();
  OpenLoad(*session);
  session->Send(image);
  // The end of the name behind the mark, the cursor in the field's last cell.
  ASSERT_TRUE(
      WaitForWindowRow(*session, 10, " FILE NAME :" + Mark + image.substr(image.size() - 34)));
  EXPECT_TRUE(session->WaitForCursor(76, 10)) << ::testing::PrintToString(session->Cursor());
  session->Send("\r");
  ASSERT_TRUE(WaitForWindowRow(*session, 11, " Start Address :"));
  session->Send("1000\r");
  ASSERT_TRUE(WaitForWindowRow(*session, 11, ""));  // loaded: the window asks afresh
  session->Send("\r" + Down + "\r");                // close, Save
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " Start Address : "));
  session->Send("1000\r112B\r" + copy);
  ASSERT_TRUE(
      WaitForWindowRow(*session, 12, " FILE NAME : " + Mark + copy.substr(copy.size() - 29)));
  EXPECT_TRUE(session->WaitForCursor(72, 12)) << ::testing::PrintToString(session->Cursor());
  session->Send("\r");
  WaitWhile(*session, 12, "FILE NAME");  // saved: the dialog is gone
  session->Send("\x1b");  // the File menu closes: the view is drawn once everything is written
  ASSERT_TRUE(session->WaitForText(7, " 1000"));
  std::vector<uint8_t> expected = memoryBefore;
  std::copy(bytes.begin(), bytes.end(), expected.begin() + 0x1000);
  EXPECT_TRUE(TestWorld::ReadFile(memory) == expected);
  EXPECT_TRUE(TestWorld::ReadFile((files.dir / copy).string()) == bytes);
}

TEST_F(FileNames, BackspaceRunsOverTheWholeName) {
  std::string name(50, 'n');
  auto session = Start();
  OpenLoad(*session);
  session->Send(name + "\r\r");  // a missing file: its message shows the name's end too
  ASSERT_TRUE(WaitForWindowRow(*session, 11, "   \"" + Mark + name.substr(0, 35) + "\""));
  ASSERT_TRUE(WaitForWindowRow(*session, 12, " FILE NAME :"));
  session->Send(name + "ab");
  ASSERT_TRUE(WaitForWindowRow(*session, 12, " FILE NAME :" + Mark + name.substr(0, 32) + "ab"));
  session->Send(Backspace);
  ASSERT_TRUE(WaitForWindowRow(*session, 12, " FILE NAME :" + Mark + name.substr(0, 33) + "a"));
  std::string all;
  for (size_t i = 0; i < name.size() - 2; ++i) all += Backspace;
  session->Send(all);  // three characters left: shown whole again
  ASSERT_TRUE(WaitForWindowRow(*session, 12, " FILE NAME :nnn"));
  session->Send(Backspace + Backspace + Backspace);
  ASSERT_TRUE(WaitForWindowRow(*session, 12, " FILE NAME :"));
  EXPECT_TRUE(session->WaitForCursor(41, 12)) << ::testing::PrintToString(session->Cursor());
  EXPECT_EQ(session->Bells(), 0);
  session->Send(Backspace + "z");
  ASSERT_TRUE(WaitForWindowRow(*session, 12, " FILE NAME :z"));
  EXPECT_EQ(session->Bells(), 1);  // Backspace on the empty name
}

TEST_F(FileNames, TabCompletesAsAShellDoes) {
  files.WriteFile("alpha-one.bin", std::string("1"));
  files.WriteFile("alpha-two.bin", std::string("2"));
  files.WriteFile(".alpha-hidden", std::string("3"));
  fs::create_directories(files.dir / "beta");
  files.WriteFile("beta/inner.hex", std::string(":00000001FF\n"));
  fs::create_directory_symlink("beta", files.dir / "gamma");
  fs::create_symlink("alpha-one.bin", files.dir / "delta");
  for (int i = 10; i < 22; ++i) files.WriteFile("many-file-" + std::to_string(i), std::string("m"));
  auto session = Start();
  OpenLoad(*session);
  session->Send("al\t");  // the longest common completion
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :alpha-"));
  session->Send("\t");  // a second Tab lists the candidates on the line below
  ASSERT_TRUE(WaitForWindowRow(*session, 11, " alpha-one.bin alpha-two.bin"));
  EXPECT_TRUE(session->WaitForCursor(47, 10)) << ::testing::PrintToString(session->Cursor());
  session->Send("t\t");
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :alpha-two.bin"));
  session->Send("\r");  // the line of the list gets its cells back
  ASSERT_TRUE(WaitForWindowRow(*session, 11, " Start Address :"));
  session->Send("\x1b");  // Esc closes; Load again
  WaitWhile(*session, 10, "FILE NAME");
  session->Send("\r");
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :"));
  session->Send("b\t");  // a folder completes with a slash, and on into it
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :beta/"));
  session->Send("\t");
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :beta/inner.hex"));
  session->Send(std::string(14, '\x7f') + "man\t\t");  // more than fit: as many as fit, then ...
  ASSERT_TRUE(WaitForWindowRow(*session, 11, " many-file-10 many-file-11 many-file-12 ..."));
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :many-file-"));
  EXPECT_EQ(session->Bells(), 0);
  session->Send(std::string(10, '\x7f') + "zz\t");  // no candidate: one bell
  WaitForBells(*session, 1);
  session->Send("z");
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :zzz"));
  EXPECT_EQ(session->Bells(), 1);
  session->Send(std::string(3, '\x7f') + ".al\t");  // a leading dot: the hidden names too
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :.alpha-hidden"));
  session->Send(std::string(13, '\x7f') + "g\t");  // a link to a folder is a folder
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :gamma/"));
  session->Send(std::string(6, '\x7f') + "d\t");  // a link to a file is a file
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :delta"));
}

TEST_F(FileNames, ControlBytesInNamesShowInCaretFormAndLoadAsTheyAre) {
  std::vector<uint8_t> bytes = RandomBytes(64, 5);
  files.WriteFile("ctl\bname.bin", bytes);
  files.WriteFile("nl\none.bin", std::string("1"));
  files.WriteFile("nl\ntwo.bin", std::string("2"));
  auto session = Start();
  OpenLoad(*session);
  session->Send("nl\t\t");
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :nl^J"));
  ASSERT_TRUE(WaitForWindowRow(*session, 11, " nl^Jone.bin nl^Jtwo.bin"));
  EXPECT_TRUE(session->WaitForCursor(45, 10)) << ::testing::PrintToString(session->Cursor());
  session->Send(Backspace + Backspace + Backspace + "ctl\t");  // a backspace takes one byte
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :ctl^Hname.bin"));
  session->Send("\r100\r");
  ASSERT_TRUE(WaitForWindowRow(*session, 11, ""));  // loaded from the name as it is
  session->Send("\r\x1b");
  ASSERT_TRUE(session->WaitForText(7, " 0100"));
  std::vector<uint8_t> expected = memoryBefore;
  std::copy(bytes.begin(), bytes.end(), expected.begin() + 0x100);
  EXPECT_TRUE(TestWorld::ReadFile(memory) == expected);
}

TEST_F(FileNames, HomeFolderAndTheNamesGivenBefore) {
  fs::create_directories(files.dir / "home/roms");
  files.WriteFile("home/roms/boot.bin", std::vector<uint8_t>{0xA5, 0x5A});
  auto session = Start();
  OpenLoad(*session);
  session->Send("~/r\t");
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :~/roms/"));
  session->Send("\t\r20\r");
  ASSERT_TRUE(WaitForWindowRow(*session, 11, ""));  // loaded from the home folder
  session->Send("typed");
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :typed"));
  int bells = session->Bells();  // the load's own bell is in
  session->Send(Up);             // the name given before; Down gives back what was typed
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :~/roms/boot.bin"));
  session->Send(Down);
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :typed"));
  EXPECT_EQ(session->Bells(), bells);
  session->Send(Down + Up + Up);  // nothing newer, nothing older: a bell each
  WaitForBells(*session, bells + 2);
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " FILE NAME :~/roms/boot.bin"));
  EXPECT_EQ(session->Bells(), bells + 2);
  session->Send("\x1b" + Down + "\r0\r1\r");  // Save keeps its own list: Up rings the bell
  ASSERT_TRUE(WaitForWindowRow(*session, 12, " FILE NAME :"));
  session->Send(Up + "s");
  ASSERT_TRUE(WaitForWindowRow(*session, 12, " FILE NAME : s"));
  EXPECT_EQ(session->Bells(), bells + 3);
  session->Send(Backspace + "~/../memory.bin\r");  // the memory file, reached through "~/"
  ASSERT_TRUE(WaitForWindowRow(*session, 10, " Not saved: that file is the emulator's memory"));
  session->Send("x\x1b");
  ASSERT_TRUE(session->WaitForText(9, " 0020 A5 5A"));
  std::vector<uint8_t> expected = memoryBefore;
  expected[0x20] = 0xA5;
  expected[0x21] = 0x5A;
  EXPECT_TRUE(TestWorld::ReadFile(memory) == expected);
}

}  // namespace
}  // namespace kavlo::test
