// Bytes to the emulator with verify on a port that batches: a second write to an address whose
// first is still to be read back reads the block back first, so that each write is checked.
#include <gtest/gtest.h>

#include <algorithm>

#include "FaultyEmulator.h"
#include "TestWorld.h"
#include "link/EmulatorTurn.h"
#include "loaders/BinaryLoader.h"
#include "loaders/IntelHex.h"
#include "loaders/LoadTarget.h"
#include "platform/terminal/Video.h"

namespace kavlo::test {
namespace {

TEST(LoadTarget, EachWriteOfAnAddressIsReadBackBeforeTheNext) {
  TestWorld world(1);
  BatchingFaultyEmulator fault(PrinterPorts[0].sim, 0x1FFFF);
  InstallFault(fault);
  EmulatorTurn turn("loading");
  LoadTarget target{.verify = true};
  VerifyMismatchAt mismatch;
  EXPECT_TRUE(StoreByte(target, 0x11, 5, mismatch));
  EXPECT_TRUE(StoreByte(target, 0x22, 0x20005, mismatch));  // the same byte of the emulator
  EXPECT_TRUE(FinishStores(target, mismatch));
  EXPECT_EQ(world.Memory()[5], 0x22);
  // The fault's address written twice: its first write is the one found.
  EXPECT_TRUE(StoreByte(target, 0x33, 0x1FFFF, mismatch));
  EXPECT_FALSE(StoreByte(target, 0x44, 0x1FFFF, mismatch));
  EXPECT_EQ(mismatch.address, 0x1FFFF);
  EXPECT_EQ(mismatch.wrote, 0x33);
  EXPECT_EQ(mismatch.readBack, 0x33 ^ 0x5A);
  EXPECT_TRUE(FinishStores(target, mismatch));  // nothing is left to read back
}

// Outside any operation each byte takes a turn of its own: where its wait is given up, the load
// stops at that byte with the emulator lost, writes nothing, finds no mismatch and claims nothing.
// A load into an image needs no emulator.
TEST(LoadTarget, ALoadThatCannotTakeTheEmulatorStopsAtItsFirstByte) {
  TestWorld world(1);
  BatchingFaultyEmulator batching(PrinterPorts[0].sim, 0x1FFFF);
  std::string binary = world.WriteFile("image.bin", std::vector<uint8_t>(0x20, 0x12));
  std::string hex = world.WriteFile("image.hex", ":0200100012EEEE\n:00000001FF\n");
  for (int c = 0; c < 8; ++c) {
    bool intel = (c & 1) != 0, verify = (c & 2) != 0, batches = (c & 4) != 0;
    if (batches) InstallFault(batching);
    std::fill(world.Memory(), world.Memory() + 0x40, 0x77);
    Screen = TextScreen{};
    EmulatorHeldElsewhere other(world.dir / "lpt1.bin");
    LoadRequest request{.fileName = intel ? hex : binary, .offset = 0x10};
    request.target.verify = verify;
    LoadOutcome outcome = intel ? LoadIntelHex(request) : LoadBinaryImage(request);
    EXPECT_TRUE(outcome.emulatorLost) << c;
    EXPECT_TRUE(outcome.failed) << c;
    EXPECT_EQ(outcome.result, 0) << c;
    EXPECT_FALSE(outcome.mismatch) << c;
    EXPECT_EQ(outcome.failure, "") << c;  // no text of a write error
    EXPECT_EQ(outcome.written, 1u) << c;
    EXPECT_EQ(std::count(world.Memory(), world.Memory() + 0x40, 0x77), 0x40) << c;
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(TestWorld::Row(row).find("complete"), std::string::npos) << c;
    }
    LoadImage image;
    request.target = LoadTarget{.capture = &image};
    outcome = intel ? LoadIntelHex(request) : LoadBinaryImage(request);
    EXPECT_FALSE(outcome.emulatorLost || outcome.failed) << c;
    EXPECT_EQ(image.bytes[intel ? 0x20 : 0x2F], 0x12) << c;
  }
}

}  // namespace
}  // namespace kavlo::test
