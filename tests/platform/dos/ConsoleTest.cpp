// The console over the text screen: window, cursor, wrap and scroll, colours; and the line
// face's output, to a file and to a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "TestWorld.h"
#include "platform/dos/Console.h"

namespace kavlo::test {
namespace {

TEST(Console, WritesWrapAndScrollWithinTheWindow) {
  TestWorld world(0);
  SetWindow(11, 3, 20, 5);  // 10 columns, 3 rows
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  WriteText("0123456789ab");
  EXPECT_EQ(TestWorld::Row(3).substr(10, 10), "0123456789");
  EXPECT_EQ(TestWorld::Row(4).substr(10, 2), "ab");
  EXPECT_EQ(WhereX(), 3);
  EndLine();
  WriteText("row3");
  Screen.cells[3 * ScreenColumns + 9] = {'Z', 0x07};  // left of the window, on its second row
  EndLine();                                          // from the last row: the window scrolls
  EXPECT_EQ(TestWorld::Row(3).substr(9, 11), " ab        ");
  EXPECT_EQ(TestWorld::Row(4)[9], 'Z');
  EXPECT_EQ(TestWorld::Row(4).substr(10, 4), "row3");
  EXPECT_EQ(WhereY(), 3);
  EXPECT_EQ(TestWorld::Row(3).substr(0, 10), std::string(10, ' '));  // outside untouched
  WriteText("ab\bc\rd");
  EXPECT_EQ(TestWorld::Row(5).substr(10, 3), "dc ");
  // Deleting a line moves the window's rows below it up, and nothing beside the window.
  for (int row = 2; row < 5; ++row) {
    Screen.cells[row * ScreenColumns + 9] = {static_cast<uint8_t>('1' + row), 0x07};
    Screen.cells[row * ScreenColumns + 20] = {static_cast<uint8_t>('a' + row), 0x07};
  }
  GoToXY(1, 1);
  DeleteLine();
  EXPECT_EQ(TestWorld::Row(3).substr(9, 12), "3row3      c");
  EXPECT_EQ(TestWorld::Row(4).substr(9, 12), "4dc        d");
  EXPECT_EQ(TestWorld::Row(5).substr(9, 12), "5          e");
}

TEST(Console, AFreshScreenWindowIsTheWholeScreen) {
  TestWorld world(0);
  WriteText(std::string(81, 'x'));
  EXPECT_EQ(TestWorld::Row(1), std::string(80, 'x'));
  EXPECT_EQ(TestWorld::Row(2).substr(0, 2), "x ");
  EXPECT_EQ(WhereX(), 2);
  GoToXY(80, 25);
  EXPECT_EQ(WhereX(), 80);
  EXPECT_EQ(WhereY(), 25);
}

TEST(Console, ClearDeleteAndColours) {
  TestWorld world(0);
  WriteLine("line 1");
  WriteLine("line 2");
  WriteLine("line 3");
  GoToXY(1, 2);
  DeleteLine();
  EXPECT_EQ(TestWorld::Row(2).substr(0, 6), "line 3");
  EXPECT_EQ(TestWorld::Row(3).substr(0, 6), "      ");
  GoToXY(3, 1);
  SetBackground(1);
  ClearToEndOfLine();
  EXPECT_EQ(TestWorld::Row(1).substr(0, 6), "li    ");
  EXPECT_EQ(TestWorld::Cell(80, 1).attribute, 0x17);
  EXPECT_EQ(TestWorld::Cell(2, 1).attribute, 0x07);
  SetForeground(14);
  EXPECT_EQ(TextAttr, 0x1E);
  SetForeground(20);  // above 15: blink and colour 4
  EXPECT_EQ(TextAttr, 0x94);
  SetForeground(2);
  IntensityOn();
  EXPECT_EQ(TextAttr, 0x1A);
  StartupAttribute();
  EXPECT_EQ(TextAttr, 0x07);
  SetBackground(9);
  EXPECT_EQ(TextAttr, 0x17);
}

// What the line face sends to stdout for write, with stdout a file or a raw pseudo-terminal of a
// terminal type with no codes beside text.
std::string LineFaceOutput(bool terminal, const std::function<void()>& write) {
  std::string type = std::getenv("TERM") != nullptr ? std::getenv("TERM") : "";
  setenv("TERM", "dumb", 1);
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int master = -1, target = -1;
  char name[] = "/tmp/kavlo-line-XXXXXX";
  if (terminal) {
    termios raw{};
    cfmakeraw(&raw);  // the bytes as sent
    openpty(&master, &target, nullptr, &raw, nullptr);
  } else {
    target = mkstemp(name);
    unlink(name);
  }
  dup2(target, STDOUT_FILENO);
  SetupConsole(ConsoleFace::Line);
  write();
  FlushConsole(false);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  type.empty() ? unsetenv("TERM") : setenv("TERM", type.c_str(), 1);
  int from = terminal ? master : target;
  if (!terminal) lseek(from, 0, SEEK_SET);
  fcntl(from, F_SETFL, O_NONBLOCK);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(from, buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<size_t>(n));
  }
  close(target);
  if (master >= 0) close(master);
  return out;
}

// More lines than the grid has rows, of differing lengths: each comes out whole and in order.
TEST(Console, TheLineFaceScrollsWholeRowsToAFileAndToATerminal) {
  TestWorld world(0);
  std::vector<std::string> lines;
  for (int n = 1; n <= 30; ++n)
    lines.push_back("line " + std::to_string(n) + std::string(n % 7, '='));
  auto write = [&] {
    for (const std::string& line : lines) WriteLine(line);
  };
  std::string file, terminal;
  for (const std::string& line : lines) {
    file += line + "\n";
    terminal += line + "\r\n";
  }
  EXPECT_EQ(LineFaceOutput(false, write), file);
  EXPECT_EQ(LineFaceOutput(true, write), terminal);
}

// A name written as given reaches stdout as its bytes, also once its row has scrolled; the text
// beside it is code page 437 as ever.
TEST(Console, ANameWrittenAsGivenKeepsItsBytes) {
  TestWorld world(0);
  auto write = [] {
    for (int n = 1; n <= 30; ++n) {
      WriteText("\xC9 ");
      WriteAsGiven("\xC3\xBC\xE9" + std::to_string(n));
      WriteText(" \xBC");
      EndLine();
    }
  };
  std::string file, terminal;
  for (int n = 1; n <= 30; ++n) {
    std::string line = "\xE2\x95\x94 \xC3\xBC\xE9" + std::to_string(n) + " \xE2\x95\x9D";
    file += line + "\n";
    terminal += line + "\r\n";
  }
  EXPECT_EQ(LineFaceOutput(false, write), file);
  EXPECT_EQ(LineFaceOutput(true, write), terminal);
}

}  // namespace
}  // namespace kavlo::test
