// The map of a load's written addresses: its range lines and its picture, as a table of address
// sets.
#include <gtest/gtest.h>

#include "startup/LoadMap.h"

namespace kavlo::test {
namespace {

struct Span {
  uint32_t start, end;  // end included
};

// The picture line with the given marks in the first columns and at the last, dots elsewhere.
std::string Picture(const std::string& first, char last = '.') {
  std::string columns = first + std::string(MapColumns - 1 - first.size(), '.') + last;
  return " 00000 " + columns + " 1FFFF";
}

TEST(LoadMapTest, RangesAndPicture) {
  struct Case {
    std::vector<Span> spans;
    std::vector<std::string> lines;
  } cases[] = {
      {{}, {" Written nothing", Picture("")}},
      {{{0x100, 0x4FF}}, {" Written 00100-004FF  1024 bytes", Picture("+")}},
      // a full column, a lone byte at the top
      {{{0x0, 0x7FF}, {0x1FFFF, 0x1FFFF}},
       {" Written 00000-007FF  2048 bytes", " Written 1FFFF-1FFFF  1 byte", Picture("#", '+')}},
      // ranges that meet are one; a column's first byte alone marks it
      {{{0x800, 0xFFF}, {0x1000, 0x1800}}, {" Written 00800-01800  4097 bytes", Picture(".##+")}},
      // a load that wrapped: both ends, from the bottom up
      {{{0x1FFF0, 0x1FFFF}, {0x0, 0xF}},
       {" Written 00000-0000F  16 bytes", " Written 1FFF0-1FFFF  16 bytes", Picture("+", '+')}},
  };
  for (const Case& c : cases) {
    WrittenAddresses written;
    for (const Span& s : c.spans) {
      for (uint32_t a = s.start; a <= s.end; ++a) written.set(a);
    }
    EXPECT_EQ(LoadMapLines(written, "Written"), c.lines);
  }
}

TEST(LoadMapTest, ManyRangesAreCountedAfterTheFirstLines) {
  WrittenAddresses written;
  for (uint32_t a = 0; a < 2 * MapRangeLines; a += 2) written.set(a);  // as many as are listed
  EXPECT_EQ(LoadMapLines(written, "Written").size(), MapRangeLines + 1);
  written.set(2 * MapRangeLines);
  written.set(0x31);
  written.set(0x32);
  std::vector<std::string> lines = LoadMapLines(written, "Written");
  ASSERT_EQ(lines.size(), MapRangeLines + 2);
  EXPECT_EQ(lines[0], " Written 00000-00000  1 byte");
  EXPECT_EQ(lines[MapRangeLines - 1], " Written 0001E-0001E  1 byte");
  EXPECT_EQ(lines[MapRangeLines], " Written 2 more ranges, 3 bytes");
  written.reset(0x20);
  EXPECT_EQ(LoadMapLines(written, "Written")[MapRangeLines], " Written 1 more range, 2 bytes");
}

// An update's map: what it sent and what the emulator held already, apart in the ranges, in
// the order of their addresses, and in the picture, where a column with a byte sent is marked as
// one written.
TEST(LoadMapTest, AnUpdateShowsWhatWasSentApartFromWhatWasHeld) {
  struct Case {
    std::vector<Span> sent, held;
    std::vector<std::string> lines;
  } cases[] = {
      {{{0x200, 0x201}},
       {{0x202, 0x251}, {0x10000, 0x107FF}, {0x10800, 0x1080F}},
       {" Sent 00200-00201  2 bytes", " Held 00202-00251  80 bytes",
        " Held 10000-1080F  2064 bytes", Picture("+" + std::string(31, '.') + "=-")}},
      {{}, {{0x0, 0x7FF}}, {" Held 00000-007FF  2048 bytes", Picture("=")}},
      {{{0x0, 0x7FF}}, {}, {" Sent 00000-007FF  2048 bytes", Picture("#")}},
      {{}, {}, {" Sent nothing", Picture("")}},
  };
  for (const Case& c : cases) {
    WrittenAddresses sent, held;
    for (const Span& s : c.sent) {
      for (uint32_t a = s.start; a <= s.end; ++a) sent.set(a);
    }
    for (const Span& s : c.held) {
      for (uint32_t a = s.start; a <= s.end; ++a) held.set(a);
    }
    EXPECT_EQ(UpdateMapLines(sent, held), c.lines);
  }
  WrittenAddresses sent, held;  // more ranges than are listed: the rest counted by kind
  for (uint32_t a = 0; a < 4 * MapRangeLines; a += 4) {
    sent.set(a);
    held.set(a + 1);
  }
  sent.set(4 * MapRangeLines);  // one more of them sent
  std::vector<std::string> lines = UpdateMapLines(sent, held);
  ASSERT_EQ(lines.size(), MapRangeLines + 3);
  EXPECT_EQ(lines[1], " Held 00001-00001  1 byte");
  EXPECT_EQ(lines[MapRangeLines], " Sent 9 more ranges, 9 bytes");
  EXPECT_EQ(lines[MapRangeLines + 1], " Held 8 more ranges, 8 bytes");
}

}  // namespace
}  // namespace kavlo::test
