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
  EXPECT_NE(session.Row(9).find(" left"), std::string::npos);
  EXPECT_EQ(session.WaitForExit(10000), 0);
  session.Pump(100);
  EXPECT_EQ(session.Row(9), " Loading...  Complete" + std::string(59, ' '));
  std::vector<uint8_t> loaded = TestWorld::ReadFile(memory);
  loaded.resize(8192);
  EXPECT_TRUE(loaded == TestWorld::ReadFile(image));
}

TEST_F(Progress, APipeSeesNoneOfIt) {
  Outcome o = RunKavlo({image}, Env());
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("\n Loading...  Complete\n\n"), std::string::npos);
  EXPECT_EQ(o.out.find("bytes"), std::string::npos);
}

}  // namespace
}  // namespace kavlo::test
