// A load into a memory image records what it would write and leaves the emulator alone.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "loaders/BinaryLoader.h"
#include "loaders/IntelHex.h"
#include "loaders/LoadTarget.h"
#include "loaders/Settings.h"

namespace kavlo::test {
namespace {

struct Capture {
  LoadImage image;
  Capture() { CaptureImage = &image; }
  ~Capture() { CaptureImage = nullptr; }
};

TEST(LoadTarget, ACapturedLoadRecordsItsBytesAndWritesNothing) {
  TestWorld world(1);
  VerifyWrites = true;
  auto capture = std::make_unique<Capture>();
  LoadResult result = 99;
  // Two bytes at 1FFFF and 20000: the second is kept at 0, where the emulator would keep it.
  LoadIntelHex(world.WriteFile("a.hex", ":020000021000EC\n:02FFFF001122CD\n:00000001FF\n"), 0,
               result);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(LoadFailed);
  EXPECT_EQ(capture->image.loaded.count(), 2u);
  EXPECT_TRUE(capture->image.loaded[0x1FFFF]);
  EXPECT_TRUE(capture->image.loaded[0]);
  EXPECT_EQ(capture->image.bytes[0x1FFFF], 0x11);
  EXPECT_EQ(capture->image.bytes[0], 0x22);
  for (uint32_t a = 0; a < LoadImage::Size; ++a) ASSERT_EQ(world.Memory()[a], 0xFF) << a;
  VerifyWrites = false;
}

TEST(LoadTarget, WithoutAnImageTheBytesReachTheEmulator) {
  TestWorld world(1);
  LoadResult result = 99;
  LoadBinaryImage(world.WriteFile("b.bin", std::vector<uint8_t>{1, 2, 3}), 0x1FFFE, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(world.Memory()[0x1FFFE], 1);
  EXPECT_EQ(world.Memory()[0x1FFFF], 2);
  EXPECT_EQ(world.Memory()[0], 3);
}

}  // namespace
}  // namespace kavlo::test
