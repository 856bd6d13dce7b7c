// The BIOS data area words the system reads, over the port table of a test world.
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/dos/Bios.h"

namespace kavlo::test {
namespace {

TEST(Bios, PortWordsAtTheirOffsetsAndZeroElsewhere) {
  TestWorld world(3);
  ASSERT_NE(PrinterPorts[1].base, PrinterPorts[0].base);
  ASSERT_NE(PrinterPorts[2].base, PrinterPorts[1].base);
  for (uint16_t offset = 0; offset <= 0x60; ++offset) {
    uint16_t word = offset == 8      ? PrinterPorts[0].base
                    : offset == 0x0A ? PrinterPorts[1].base
                    : offset == 0x0C ? PrinterPorts[2].base
                                     : 0;
    EXPECT_EQ(PeekBiosWord(offset), word) << std::hex << offset;
  }
}

}  // namespace
}  // namespace kavlo::test
