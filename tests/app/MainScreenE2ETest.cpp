// The menu program in a real pseudo-terminal, read back through libvterm: what the user sees,
// cell by cell, and what lands in the emulator's memory files.
#include <gtest/gtest.h>

#include <fstream>

#include "PtySession.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

const char* const Right = "\x1b[C";
const char* const Left = "\x1b[D";

struct MenuProgram : ::testing::Test {
  TestWorld files{0};
  std::string a = (files.dir / "a.bin").string(), b = (files.dir / "b.bin").string();
  std::vector<uint8_t> pattern = RandomBytes(0x20000, 77);
  void SetUp() override {
    pattern[0] = 0x41;  // 'A'
    pattern[1] = 0x1F;
    files.WriteFile("a.bin", pattern);
    files.WriteFile("b.bin", pattern);
  }
  std::vector<std::string> Env() { return {"KAVLO_PORTS=sim:" + a + ",sim:" + b}; }
  // The editor has ended: the menu bar's frame is drawn again over its help line.
  static bool EditorClosed(PtySession& session) { return session.WaitForTextGone(24, "Alt-A"); }
};

TEST_F(MenuProgram, MainScreenCellByCell) {
  PtySession session({}, Env());
  ASSERT_TRUE(session.WaitForText(22, " 00F0 "));
  // The frame's last corner: the first screen is drawn through to its bottom row.
  ASSERT_TRUE(session.WaitFor([&] { return session.Cell(80, 24).character == U'┘'; }));
  EXPECT_EQ(session.Row(1).substr(0, 54), "                      EPROM Emulator KAVLO VER 2.1 DP2");
  TerminalCell title = session.Cell(23, 1);
  EXPECT_EQ(title.foreground, 14);
  EXPECT_EQ(title.background, 0);
  EXPECT_FALSE(title.bold);  // a terminal of 16 colours and more shows bright as a colour
  EXPECT_FALSE(title.blink);
  EXPECT_EQ(session.Cell(5, 2).foreground, 14);
  EXPECT_EQ(session.Row(3),
            "     Help        File            Edit              Option           Quit        ");
  TerminalCell help = session.Cell(4, 3), file = session.Cell(16, 3);
  EXPECT_EQ(help.foreground, 15);
  EXPECT_EQ(help.background, 2);
  EXPECT_EQ(file.foreground, 0);
  EXPECT_EQ(file.background, 7);
  TerminalCell frame = session.Cell(1, 4);
  EXPECT_EQ(frame.character, U'┌');
  EXPECT_EQ(frame.foreground, 15);
  EXPECT_EQ(frame.background, 1);
  EXPECT_FALSE(frame.blink);  // only the attribute's top bit blinks
  EXPECT_EQ(session.Cell(80, 24).character, U'┘');
  for (int line = 0; line < 16; ++line) {
    char text[80];
    int n = std::snprintf(text, sizeof text, "  %04X ", line * 16);
    for (int k = 0; k < 16; ++k) {
      if (k == 8) n += std::snprintf(text + n, sizeof text - n, "- ");
      n += std::snprintf(text + n, sizeof text - n, "%02X ", pattern[line * 16 + k]);
    }
    EXPECT_EQ(session.Row(7 + line).substr(3, 57), std::string(text).substr(0, 57)) << line;
  }
  EXPECT_EQ(session.Cell(62, 7).character, U'A');
  EXPECT_EQ(session.Cell(63, 7).character, U'.');
  TerminalCell address = session.Cell(5, 7), hex = session.Cell(9, 7),
               character = session.Cell(62, 7);
  EXPECT_EQ(address.foreground, 7);
  EXPECT_EQ(hex.foreground, 3);
  EXPECT_EQ(character.foreground, 14);
  EXPECT_EQ(address.background, 1);
  EXPECT_EQ(character.background, 1);
  EXPECT_EQ(session.Cell(40, 25).background, 0);
}

TEST_F(MenuProgram, EditedBytesLandInTheMemoryFile) {
  PtySession session({}, Env());
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  // No cursor in the menu bar, the normal one on a byte, the block after a jump.
  EXPECT_TRUE(session.WaitFor([&] { return !session.CursorVisible(); }));
  session.Send(std::string(Right) + Right + "\r");  // Edit
  ASSERT_TRUE(session.WaitForText(24, "Alt-A : Go to address"));
  EXPECT_TRUE(session.WaitFor([&] { return session.CursorVisible(); }));
  EXPECT_FALSE(session.CursorBlinks());
  session.Send("C0FFEE");
  session.Send(
      "\x1b"
      "a1FFFF\r");  // Alt-A: the last byte
  ASSERT_TRUE(session.WaitForText(7, "1FF00"));
  EXPECT_TRUE(session.WaitFor([&] { return session.CursorBlinks(); }));
  EXPECT_TRUE(session.CursorVisible());
  session.Send("5a");
  ASSERT_TRUE(session.WaitForText(22, "5A"));
  EXPECT_TRUE(session.WaitFor([&] { return !session.CursorBlinks(); }));
  session.Send("\x1b");
  ASSERT_TRUE(EditorClosed(session));
  session.Send(std::string(Right) + Right + "\r");  // from Edit to Quit
  EXPECT_EQ(session.WaitForExit(), 0);
  std::vector<uint8_t> memory = TestWorld::ReadFile(a), expected = pattern;
  expected[0] = 0xC0;
  expected[1] = 0xFF;
  expected[2] = 0xEE;
  expected[0x1FFFF] = 0x5A;
  EXPECT_TRUE(memory == expected);
  EXPECT_TRUE(TestWorld::ReadFile(b) == pattern);
}

TEST_F(MenuProgram, PortLpt2FromTheOptionsMenuSendsEditsThere) {
  PtySession session({}, Env());
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  session.Send(std::string(Left) + Left + "\r");  // Option
  ASSERT_TRUE(session.WaitForText(6, " Port     LPT1 "));
  session.Send("\r");
  ASSERT_TRUE(session.WaitForText(6, " Port     LPT2 "));
  session.Send("\x1b");  // the menu closes: the screen under it comes back
  ASSERT_TRUE(session.WaitForTextGone(6, "Port"));
  session.Send(std::string(Left) + "\r");  // Edit
  ASSERT_TRUE(session.WaitForText(24, "Alt-A"));
  session.Send("77\x1b");
  ASSERT_TRUE(EditorClosed(session));
  session.Send(std::string(Right) + Right + "\r");
  EXPECT_EQ(session.WaitForExit(), 0);
  std::vector<uint8_t> inB = TestWorld::ReadFile(b);
  EXPECT_EQ(inB[0], 0x77);
  EXPECT_TRUE(std::equal(inB.begin() + 1, inB.end(), pattern.begin() + 1));
  EXPECT_TRUE(TestWorld::ReadFile(a) == pattern);
}

}  // namespace
}  // namespace kavlo::test
