// A load into a memory image records what it would write and leaves the emulator alone; a load
// into the emulator counts what it wrote and where.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "loaders/BinaryLoader.h"
#include "loaders/IntelHex.h"
#include "loaders/LoadTarget.h"

namespace kavlo::test {
namespace {

TEST(LoadTarget, ACapturedLoadRecordsItsBytesAndWritesNothing) {
  TestWorld world(1);
  auto image = std::make_unique<LoadImage>();
  // Two bytes at 1FFFF and 20000: the second is kept at 0, where the emulator would keep it.
  LoadOutcome outcome = LoadIntelHex(
      {.fileName = world.WriteFile("a.hex", ":020000021000EC\n:02FFFF001122CD\n:00000001FF\n"),
       .target = {.capture = image.get(), .verify = true}});
  EXPECT_EQ(outcome.result, 0);
  EXPECT_FALSE(outcome.failed);
  EXPECT_EQ(image->loaded.count(), 2u);
  EXPECT_TRUE(image->loaded[0x1FFFF]);
  EXPECT_TRUE(image->loaded[0]);
  EXPECT_EQ(image->bytes[0x1FFFF], 0x11);
  EXPECT_EQ(image->bytes[0], 0x22);
  EXPECT_EQ(outcome.touched, image->loaded);
  EXPECT_EQ(outcome.written, 2u);
  for (uint32_t a = 0; a < LoadImage::Size; ++a) ASSERT_EQ(world.Memory()[a], 0xFF) << a;
}

TEST(LoadTarget, WithoutAnImageTheBytesReachTheEmulator) {
  TestWorld world(1);
  LoadOutcome outcome =
      LoadBinaryImage({.fileName = world.WriteFile("b.bin", std::vector<uint8_t>{1, 2, 3, 1}),
                       .offset = 0x1FFFE,
                       .target = {.verify = true}});
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(world.Memory()[0x1FFFE], 1);
  EXPECT_EQ(world.Memory()[0x1FFFF], 2);
  EXPECT_EQ(world.Memory()[0], 3);
  EXPECT_EQ(world.Memory()[1], 1);
  EXPECT_EQ(outcome.written, 4u);
  EXPECT_EQ(outcome.touched.count(), 4u);
  EXPECT_TRUE(outcome.touched[0x1FFFE] && outcome.touched[0x1FFFF] && outcome.touched[1]);
  EXPECT_EQ(outcome.wrapped, 2u);  // 20000 and 20001, which the emulator keeps at 0 and 1
  EXPECT_EQ(outcome.firstWrapped, 0x20000u);
}

}  // namespace
}  // namespace kavlo::test
