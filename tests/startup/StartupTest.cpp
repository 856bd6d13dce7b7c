// Start-up: the video set-up that the frames drawn straight into video memory need, in-process,
// and the notice of the stand-in simulator through the real binary.
#include <gtest/gtest.h>

#include "RunKavlo.h"
#include "TestWorld.h"
#include "screen/Frames.h"
#include "startup/Startup.h"

namespace kavlo::test {
namespace {

TEST(Startup, SetupVideoPointsTheFramesAtTheColourScreen) {
  TestWorld world(0);
  VideoSegment = 0;
  SetupVideo();
  EXPECT_EQ(VideoSegment, 0xB800);
  FrameBox('d', 'd', 28, 9, 50, 5, 0x0F);
  EXPECT_EQ(TestWorld::Cell(28, 9), (ScreenCell{201, 0x0F}));
}

TEST(Startup, ACommandLineLoadTellsTheStandInOnStderr) {
  TestWorld world(0);
  std::string image = world.WriteFile("image.bin", std::vector<uint8_t>(16, 0x5A));
  Outcome o =
      RunKavlo({image}, {"KAVLO_PORTS", "XDG_STATE_HOME=" + (world.dir / "state").string()});
  if (o.err.find("no printer port found") == std::string::npos && o.code == 0)
    GTEST_SKIP() << "this machine has a port";
  EXPECT_EQ(o.code, 0) << o.err;
  std::string notice = "kavlo: no printer port found; the simulated emulator in " +
                       (world.dir / "state/kavlo/emulator.bin").string() + " stands in for LPT1\n";
  EXPECT_NE(o.err.find(notice), std::string::npos) << o.err;
  EXPECT_EQ(o.out.find("simulated emulator"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace kavlo::test
