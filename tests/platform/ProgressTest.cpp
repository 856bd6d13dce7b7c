// Progress of a long command-line load, on a paced simulator: a line on a terminal's stderr that
// is gone at the end, and nothing at all on a pipe.
#include <gtest/gtest.h>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

struct Progress : ::testing::Test {
  TestWorld files{0};
  std::string image = files.WriteFile("image.bin", RandomBytes(8192, 21));
  std::string memory = (files.dir / "memory.bin").string();
  // 148 accesses of 1 us a byte: some 1.2 s for the image.
  std::vector<std::string> Env() { return {"KAVLO_PORTS=sim:" + memory + "@1us"}; }
};

TEST_F(Progress, ShowsOnTheTerminalWhileTheLoadRunsAndIsErasedAtTheEnd) {
  PtySession session({image}, Env());
  ASSERT_TRUE(session.WaitForText(9, " of 8192 bytes, "));
  std::string first = session.Row(9);
  EXPECT_NE(first.find(" left"), std::string::npos);
  // Redrawn as the load goes on: a later line counts more bytes done.
  EXPECT_TRUE(session.WaitFor([&] {
    std::string row = session.Row(9);
    return row != first && row.find(" of 8192 bytes, ") != std::string::npos;
  }));
  EXPECT_EQ(session.WaitForExit(10000), 0);
  session.Pump(100);
  EXPECT_EQ(session.Row(9), " Loading...  Complete" + std::string(59, ' '));
  std::vector<uint8_t> loaded = TestWorld::ReadFile(memory);
  loaded.resize(8192);
  EXPECT_TRUE(loaded == TestWorld::ReadFile(image));
}

TEST_F(Progress, AShortLoadShowsNoneOfIt) {
  // On a narrow terminal a line once drawn would leave its wrapped end behind.
  std::string small = files.WriteFile("small.bin", RandomBytes(2000, 3));
  PtySession session({small}, {"KAVLO_PORTS=sim:" + memory}, 25, 40);
  EXPECT_EQ(session.WaitForExit(10000), 0);
  session.Pump(100);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(session.Row(row).find(" left"), std::string::npos) << row << session.Row(row);
  }
}

TEST_F(Progress, APipeSeesNoneOfIt) {
  Outcome o = RunKavlo({image}, Env());
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("\n Loading...  Complete\n\n"), std::string::npos);
  EXPECT_EQ(o.out.find("bytes"), std::string::npos);
}

TEST_F(Progress, TheMenuProgramShowsNoneOfIt) {
  PtySession session({}, Env());
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  session.Send("\x1b[C\r\r");  // File, Load
  ASSERT_TRUE(session.WaitForText(10, " FILE NAME :"));
  session.Send(image + "\r0\r");
  std::vector<uint8_t> bytes = TestWorld::ReadFile(image);
  ASSERT_TRUE(session.WaitFor(
      [&] {
        std::vector<uint8_t> loaded = TestWorld::ReadFile(memory);
        loaded.resize(bytes.size());
        return loaded == bytes;
      },
      20000))
      << [&] {
           std::string all;
           for (int row = 1; row <= 25; ++row) all += session.Row(row) + "\n";
           return all;
         }();
  session.Pump(200);
  // Neither a line nor its erasing: the memory view's frame stands whole beside the dialog.
  for (int row = 1; row <= 25; ++row) {
    std::string text = session.Row(row);
    EXPECT_EQ(text.find(" bytes, "), std::string::npos) << row << text;
    EXPECT_TRUE(row < 5 || row > 23 || text.ends_with("\u2502")) << row << text;
  }
}

}  // namespace
}  // namespace kavlo::test
