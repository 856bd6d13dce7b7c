// The paced simulator: a time per register access at the end of a simulator entry of
// KAVLO_PORTS. The memory file is the path without it; a malformed entry is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "RunKavlo.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

TEST(PacedSimulator, LoadsIntoThePathBeforeTheTime) {
  TestWorld files{0};
  std::vector<uint8_t> image = RandomBytes(8, 8);
  std::string file = files.WriteFile("image.bin", image);
  std::string dir = files.dir.string();
  struct Case {
    std::string entry, memory;
  };
  const Case cases[] = {
      {"sim:" + dir + "/a.bin@1us", dir + "/a.bin"},
      {"sim:" + dir + "/b.bin@250ns", dir + "/b.bin"},
      {"sim:" + dir + "/c.bin@1ms", dir + "/c.bin"},
      {"sim@2us", dir + "/kavlo/emulator.bin"},
      // Not a time: the whole text is the path.
      {"sim:" + dir + "/d.bin@home", dir + "/d.bin@home"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Outcome o = RunKavlo({file}, {"KAVLO_PORTS=" + c.entry, "XDG_STATE_HOME=" + dir});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "");
    std::vector<uint8_t> memory = TestWorld::ReadFile(c.memory);
    ASSERT_EQ(memory.size(), 0x20000u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), memory.begin()));
  }
  for (const std::string entry : {"simx", "sim:", "sim:@1us", "sim1us"}) {
    SCOPED_TRACE(entry);
    Outcome o = RunKavlo({file}, {"KAVLO_PORTS=" + entry, "XDG_STATE_HOME=" + dir});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err.rfind("kavlo: unknown entry '" + entry + "' in KAVLO_PORTS", 0), 0u) << o.err;
  }
  // An "@" and a digit start a time: a wrong one is refused and makes no file.
  for (const std::string time : {"0us", "1s", "1001ms", "1.5us", "2 us", "1000000001ns"}) {
    SCOPED_TRACE(time);
    std::string entry = "sim:" + dir + "/f.bin@" + time;
    Outcome o = RunKavlo({file}, {"KAVLO_PORTS=" + entry, "XDG_STATE_HOME=" + dir});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err.rfind("kavlo: bad time '" + time + "' in KAVLO_PORTS", 0), 0u) << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/f.bin@" + time));
    EXPECT_FALSE(std::filesystem::exists(dir + "/f.bin"));
  }
}

}  // namespace
}  // namespace kavlo::test
