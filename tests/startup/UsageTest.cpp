// The usage screen: its diagrams in-process, its text through the real binary without a
// terminal, and its two pages on a real terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"
#include "platform/dos/Console.h"
#include "screen/TypeDiagram.h"
#include "startup/Usage.h"

namespace kavlo::test {
namespace {

const char* const UsageText =
    "Usage : KAVLO <filename> <option>\n"
    "  Example\n"
    "        KAVLOPP                    ; For menu drive\n"
    "        KAVLOPP filename           ; Load binary file\n"
    "        KAVLOPP filename -h        ; Load intel hex format file\n"
    "        KAVLOPP filenaem -h nnnnn  ; nnnnn = offset address(Hex)\n"
    "        KAVLOPP filename -s        ; Load Motorola hex format file\n"
    "        KAVLOPP filename -e 100 -2 ; Load bin file,even byte,offset 100h, to LPT2\n"
    "\n"
    "  Option :\n"
    "        -b                       ; Binary file\n"
    "        -h                       ; Intel hex format file\n"
    "        -s                       ; Motorola hex format file (s19,s28)\n"
    "        -e                       ; Load only even byte (Binary file)\n"
    "        -o                       ; Load only odd byte (Binary file)\n"
    "        -v                       ; Verify while loading\n"
    "        -1,-2,-3                 ; LPT1,LPT2,LPT3\n"
    "        -?                       ; Help\n"
    "        nnnnn                    ; Offset address (hex number) no need \"-\"\n"
    "\n"
    "  if no option appear default :-\n"
    "     - Binary file Type\n"
    "     - All byte load\n"
    "     - LPT1 port\n";

// Columns of the marks on the upper (y) and lower (y + 1) rows.
std::pair<std::vector<int>, std::vector<int>> Marks(int y) {
  std::pair<std::vector<int>, std::vector<int>> marks;
  for (int x = 1; x <= 80; ++x) {
    if (TestWorld::Cell(x, y).character == 0xDF) marks.first.push_back(x);
    if (TestWorld::Cell(x, y + 1).character == 0xDF) marks.second.push_back(x);
  }
  return marks;
}

TEST(TypeDiagram, MarksFollowThePatternBits) {
  TestWorld world(0);
  DrawTypeDiagram(0x04D5, 5, 2);
  EXPECT_EQ(Marks(2).first, (std::vector<int>{7, 13, 15, 19, 27, 31}));
  EXPECT_EQ(Marks(2).second, (std::vector<int>{5, 9, 11, 17, 25, 29}));
  EXPECT_EQ(WhereX(), 22);  // just right of the last corner, (x + 17, y + 2)
  EXPECT_EQ(WhereY(), 4);
  EXPECT_EQ(TestWorld::Cell(3, 1).character, 218);   // left frame from x - 2
  EXPECT_EQ(TestWorld::Cell(21, 4).character, 217);  // to x + 16
  EXPECT_EQ(TestWorld::Cell(23, 1).character, 218);  // right frame from x + 18
  EXPECT_EQ(TestWorld::Cell(33, 4).character, 217);  // to x + 28
  for (auto [pattern, upper] :
       {std::pair{0x0000, false}, std::pair{0x0FFF, true}, std::pair{0xF000, false}}) {
    Screen = TextScreen{};
    DrawTypeDiagram(static_cast<uint16_t>(pattern), 5, 2);
    EXPECT_EQ((upper ? Marks(2).first : Marks(2).second).size(), 12u) << pattern;
    EXPECT_EQ((upper ? Marks(2).second : Marks(2).first).size(), 0u) << pattern;
  }
}

TEST(Usage, AnExtendedKeyEndsPageOneAndTheCursorEndsOnRow20) {
  TestWorld world(0);
  world.Press(key::F1);
  ShowUsage();
  EXPECT_TRUE(world.keyboard.keys.empty());
  EXPECT_EQ(TestWorld::Row(5).substr(3, 14), "2764   8x8 Kb ");
  EXPECT_EQ(TestWorld::Row(11).substr(43, 15), "27010  128x8 Kb");
  EXPECT_EQ(TestWorld::Row(11).substr(3, 14), "27128  16x8 Kb");
  EXPECT_EQ(TestWorld::Row(5).substr(43, 14), "27512  64x8 Kb");
  EXPECT_EQ(TestWorld::Row(17).substr(3, 14), "27256  32x8 Kb");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 20);
}

TEST(Usage, WithoutATerminalBothPagesAreText) {
  for (auto args :
       {std::vector<std::string>{"-?"}, std::vector<std::string>{"-?", "x.bin", "-h"}}) {
    Outcome o = RunKavlo(args, {"KAVLO_PORTS=absent"});
    EXPECT_EQ(o.code, 0);
    ASSERT_EQ(o.out.substr(0, std::string(UsageText).size()), UsageText);
    std::string page2 = o.out.substr(std::string(UsageText).size());
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = page2.find('\n', start)) != std::string::npos;
         start = end + 1) {
      lines.push_back(page2.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 17u);  // rows 1 to the last row that holds anything
    // 2764 at (5, 2): upper marks at 7, 13, 15, 19 and 27, 31; 27512 at (45, 2).
    EXPECT_EQ(lines[0],
              "  ┌─────────────────┐ ┌─────────┐         ┌─────────────────┐ ┌─────────┐");
    EXPECT_EQ(lines[1],
              "  │   ▀     ▀ ▀   ▀ │ │   ▀   ▀ │         │     ▀   ▀   ▀   │ │ ▀ ▀   ▀ │");
    EXPECT_EQ(lines[4], "   2764   8x8 Kb                           27512  64x8 Kb");
    EXPECT_EQ(lines[16], "   27256  32x8 Kb");
    for (const std::string& line : lines) EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
  }
}

TEST(Usage, OnATerminalPageTwoStaysWithTheCursorOnRow20) {
  PtySession session({"-?"}, {"KAVLO_PORTS=absent"});
  // The example line of LPT2 is 81 characters: it wraps, and the last line end scrolls the
  // 25-row screen by one row, as it always did.
  ASSERT_TRUE(session.WaitForText(24, "     - LPT1 port"));
  EXPECT_EQ(session.Row(1).substr(0, 10), "  Example ");
  EXPECT_EQ(session.Row(7).substr(74, 6), "to LPT");
  EXPECT_EQ(session.Row(8).substr(0, 2), "2 ");
  session.Send("\x1b[B");  // an extended key ends page 1
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(session.Row(5).substr(0, 18), "   2764   8x8 Kb  ");
  EXPECT_EQ(session.Cell(7, 2).character, U'▀');
  EXPECT_EQ(session.Cell(5, 3).character, U'▀');
  EXPECT_EQ(session.Cell(3, 1).character, U'┌');
  EXPECT_EQ(session.Cursor(), std::make_pair(1, 20));
  termios after = session.Modes();
  EXPECT_EQ(after.c_lflag, session.ModesBefore().c_lflag);
}

TEST(Usage, OnATerminalTheEndOfInputAtTheWaitCountsAsTheKey) {
  std::string nothing;  // standard input ends at once, as from /dev/null
  PtySession session({"-?"}, {"KAVLO_PORTS=absent"}, 25, 80, &nothing);
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(session.Row(5).substr(0, 18), "   2764   8x8 Kb  ");
  EXPECT_EQ(session.Row(11).substr(43, 15), "27010  128x8 Kb");
  EXPECT_EQ(session.Cursor(), std::make_pair(1, 20));
}

}  // namespace
}  // namespace kavlo::test
