// Telling a file of text records from raw bytes by its first bytes: a table of heads, then the
// look at real files, which reads only their start and never a stream.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestWorld.h"
#include "loaders/FileFormats.h"

namespace kavlo::test {
namespace {

const std::string Hex = ":0400000001020304F2\r\n:00000001FF\r\n";
const std::string SRecords = "S00600004B41560C\nS1070000010203F1\nS9030000FC\n";

TEST(FileFormatsTest, RecordsAreToldByEveryLine) {
  struct Case {
    std::string head;
    bool whole;
    char letter;  // 0: raw bytes
  } cases[] = {
      {Hex, true, 'H'},
      {SRecords, true, 'S'},
      {":0400000001020304f2", true, 'H'},               // no last line end; lower-case digits
      {"\n\r\n" + Hex + "\n\n", true, 'H'},             // empty lines pass
      {Hex + "\x1A", true, 'H'},                        // a Ctrl-Z ends a whole file
      {Hex + "\x1A", false, 0},                         // but nothing in the middle of one
      {Hex + ":04000000010", false, 'H'},               // a line cut by the look's end
      {Hex + ":0400\x01", false, 0},                    // whose characters still count
      {Hex + ":04 ", false, 'H'},                       // a blank among them
      {Hex + ":04000000010", true, 'H'},                // a short record is still records
      {"", true, 0},                                    // no lines
      {"\r\n\n", true, 0},                              // no records
      {Hex + "garbage\r\n", true, 0},                   // a line that is no record
      {Hex + SRecords, true, 0},                        // two formats
      {":0400000001020304F2 \n", true, 0},              // a trailing blank
      {":0400000001020304F2\r:00000001FF\r", true, 0},  // CR alone ends no line
      {std::string(":04\0"
                   "00",
                   6) +
           "\n",
       true, 0},                         // a NUL
      {":\n", true, 0},                  // no digits
      {":04G0\n", true, 0},              // no hex digit
      {"S1\n", true, 0},                 // a type without digits
      {"S1X0\n", true, 0},               // nor hex digits
      {"SA070000010203F1\n", true, 0},   // no type digit
      {"s1070000010203F1\n", true, 0},   // lower-case S
      {" S1070000010203F1\n", true, 0},  // a leading blank
      {"S9030000FC\n", true, 'S'},
  };
  for (const Case& c : cases) {
    const FileFormat* format = FormatOfText(c.head, c.whole);
    EXPECT_EQ(format == nullptr ? 0 : format->letter, c.letter) << c.head;
  }
}

// The manual's "first 64 KiB" of a file are looked at.
TEST(FileFormatsTest, OnlyTheStartOfAFileIsLookedAt) {
  constexpr size_t Look = 64 * 1024;
  TestWorld world(0);
  std::string text;
  while (text.size() < Look) text += Hex;
  std::string path = world.WriteFile("big.ihx", text + std::string(100, '\0'));
  const FileFormat* format = FormatOfFileContent(path);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->letter, 'H');
  // The same bytes within the look are raw bytes.
  text.resize(Look - 50);
  EXPECT_EQ(FormatOfFileContent(world.WriteFile("short.ihx", text + std::string(100, '\0'))),
            nullptr);
  // A file of exactly the look's size is whole: its last line, no record, counts.
  text.clear();
  while (text.size() + Hex.size() + 10 < Look) text += Hex;
  text += std::string(Look - text.size() - 1, 'x') + "\n";
  EXPECT_EQ(FormatOfFileContent(world.WriteFile("exact.ihx", text)), nullptr);
  // A small file is whole too.
  EXPECT_EQ(FormatOfFileContent(world.WriteFile("small.ihx", Hex + "x")), nullptr);
  EXPECT_EQ(FormatOfFileContent((world.dir / "missing.ihx").string()), nullptr);
}

// A FIFO's bytes would be lost to the load: it is not read.
TEST(FileFormatsTest, AFifoIsNotRead) {
  TestWorld world(0);
  std::string path = (world.dir / "fifo.ihx").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);  // both ends, so that it holds the text
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, Hex.data(), Hex.size()), static_cast<ssize_t>(Hex.size()));
  EXPECT_EQ(FormatOfFileContent(path), nullptr);
  std::string back(Hex.size() + 1, '\0');
  EXPECT_EQ(read(fd, back.data(), back.size()), static_cast<ssize_t>(Hex.size()));
  close(fd);
}

}  // namespace
}  // namespace kavlo::test
