// A port that batches: writes wait in the queue until a read needs the port, the queue is full or
// the operation ends; reads in a block come in long runs; every byte is as on the simulator.
#include <gtest/gtest.h>

#include <vector>

#include "TestWorld.h"
#include "link/EmulatorLink.h"
#include "link/EmulatorTurn.h"
#include "link/PortSet.h"

namespace kavlo::test {
namespace {

// The simulator's device model behind a backend that asks for long runs, counting them.
struct BatchingDevice : PortBackend {
  SimulatedEmulator& device;
  int runs = 0;
  size_t states = 0;
  explicit BatchingDevice(SimulatedEmulator& d) : device(d) {}
  bool Batches() const override { return true; }
  void Run(const PinState* run, size_t count, uint8_t* samples) override {
    ++runs;
    states += count;
    PortBackend::Run(run, count, samples);
  }
  void Out(uint16_t reg, uint8_t value) override { device.Out(reg, value); }
  uint8_t In(uint16_t reg) override { return device.In(reg); }
};

class Batching : public ::testing::Test {
 protected:
  TestWorld world{1};
  BatchingDevice port{TestWorld::Device()};
  void SetUp() override {
    TestWorld::Attach(port);
    ChoosePort(0x378);
  }
};

TEST_F(Batching, WritesGoOutTogetherAtTheEndOfTheOperation) {
  std::vector<uint8_t> image = RandomBytes(2000, 3);
  {
    EmulatorTurn turn("loading");
    for (EmulatorAddress a = 0; a < 2000; ++a) WriteEmulatorByte(image[a], a);
    // 2000 writes are more than the queue holds: the first 885 have gone out.
    EXPECT_EQ(port.runs, 2);
    EXPECT_EQ(world.Memory()[1769], image[1769]);
    EXPECT_EQ(world.Memory()[1770], 0xFF);
  }
  EXPECT_EQ(port.runs, 3);
  EXPECT_EQ(port.states, 2000u * 148);
  EXPECT_EQ(std::vector<uint8_t>(world.Memory(), world.Memory() + 2000), image);
}

TEST_F(Batching, AReadRunsTheWritesBeforeIt) {
  EmulatorTurn turn("editing");
  WriteEmulatorByte(0x5A, 0x1A5C3);
  WriteEmulatorByte(0xA5, 0x00001);
  EXPECT_EQ(port.runs, 0);
  EXPECT_EQ(ReadEmulatorByte(0x1A5C3), 0x5A);
  EXPECT_EQ(port.runs, 1);
  EXPECT_EQ(port.states, 2u * 148 + 178);
}

TEST_F(Batching, ABlockReadsInRunsWhatByteByByteReadsGive) {
  std::vector<uint8_t> image = RandomBytes(0x20000, 5);
  std::copy(image.begin(), image.end(), world.Memory());
  EmulatorTurn turn("comparing");
  std::vector<uint8_t> block(1500);
  ReadEmulatorBlock(0x1FFFF - 1499, block.size(), block.data());
  EXPECT_EQ(port.runs, 3);  // 736 reads a run
  EXPECT_EQ(block, std::vector<uint8_t>(image.end() - 1500, image.end()));
  // Scattered addresses, each its own byte, the same as on a port that does not batch.
  std::vector<EmulatorAddress> addresses = {0x10000, 5, 0x1FFFF, 0x30005, 5};
  std::vector<uint8_t> batched(addresses.size()), single;
  ReadEmulatorBytes(addresses.data(), addresses.size(), batched.data());
  TestWorld::Attach(PrinterPorts[0].sim);
  for (EmulatorAddress a : addresses) single.push_back(ReadEmulatorByte(a));
  EXPECT_EQ(batched, single);
  EXPECT_EQ(single, (std::vector<uint8_t>{image[0x10000], image[5], image[0x1FFFF], image[0x10005],
                                          image[5]}));
}

}  // namespace
}  // namespace kavlo::test
