// Start-up in-process: the video set-up that the frames drawn straight into video memory need.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kavlo::test
