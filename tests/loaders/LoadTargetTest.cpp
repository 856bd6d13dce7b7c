// Bytes to the emulator with verify on a port that batches: a second write to an address whose
// first is still to be read back reads the block back first, so that each write is checked.
#include <gtest/gtest.h>

#include "FaultyEmulator.h"
#include "TestWorld.h"
#include "link/EmulatorTurn.h"
#include "loaders/LoadTarget.h"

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

}  // namespace
}  // namespace kavlo::test
