// The register sequences of a write and a read, against a port that records every access, and
// round trips through the simulated emulator.
#include <gtest/gtest.h>

#include <vector>

#include "TestWorld.h"
#include "link/EmulatorLink.h"
#include "link/EmulatorTurn.h"
#include "link/PortSet.h"

namespace kavlo::test {
namespace {

struct Access {
  char kind;  // 'D' data write, 'C' control write, 'S' status read
  uint8_t value;
  bool operator==(const Access&) const = default;
};

struct RecordingPort : PortBackend {
  std::vector<Access> accesses;
  uint8_t status = 0x80;
  void Out(uint16_t reg, uint8_t value) override {
    accesses.push_back({reg == 0 ? 'D' : 'C', value});
  }
  uint8_t In(uint16_t) override {
    accesses.push_back({'S', status});
    return status;
  }
  std::vector<uint8_t> Values(char kind) const {
    std::vector<uint8_t> values;
    for (const Access& a : accesses) {
      if (a.kind == kind) values.push_back(a.value);
    }
    return values;
  }
};

class LinkTest : public ::testing::Test {
 protected:
  TestWorld world{0};
  RecordingPort port;
  void SetUp() override {
    TestWorld::Attach(port, 1);
    PrinterPorts[1].base = 0x278;
    ChoosePort(0x278);
  }
};

// The data register's value at each control write of clock: 03 for the 24 frame clocks, 01 for
// the 24 bank clocks.
std::vector<uint8_t> DataAtClocks(const std::vector<Access>& accesses, uint8_t clock) {
  std::vector<uint8_t> data;
  uint8_t last = 0;
  for (const Access& a : accesses) {
    if (a.kind == 'D') last = a.value;
    if (a.kind == 'C' && a.value == clock) data.push_back(last);
  }
  return data;
}

std::vector<uint8_t> FrameData(const std::vector<Access>& accesses) {
  return DataAtClocks(accesses, 0x03);
}
std::vector<uint8_t> BankData(const std::vector<Access>& accesses) {
  return DataAtClocks(accesses, 0x01);
}

TEST_F(LinkTest, WriteOf5AAt1A5C3SendsTheWorkedExample) {
  WriteEmulatorByte(0x5A, 0x1A5C3);
  ASSERT_EQ(port.accesses.size(), 148u);
  std::vector<uint8_t> expected = {0x02, 0x01, 0x00, 0x01, 0x01, 0x00, 0x01, 0x00,   // ~A5
                                   0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00,   // ~C3
                                   0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01};  // ~5A
  EXPECT_EQ(FrameData(port.accesses), expected);
  std::vector<uint8_t> bank(24, 0x03);
  bank[0] = 0x02;
  EXPECT_EQ(BankData(port.accesses), bank);
  // Each frame bit: data, control 03, control 00; then the latch 02, 00 with no data write.
  for (int bit = 0; bit < 24; ++bit) {
    EXPECT_EQ(port.accesses[bit * 3 + 1], (Access{'C', 0x03}));
    EXPECT_EQ(port.accesses[bit * 3 + 2], (Access{'C', 0x00}));
  }
  EXPECT_EQ(port.accesses[72], (Access{'C', 0x02}));
  EXPECT_EQ(port.accesses[73], (Access{'C', 0x00}));
  EXPECT_EQ(port.accesses[146], (Access{'C', 0x04}));
  EXPECT_EQ(port.accesses[147], (Access{'C', 0x08}));
  EXPECT_EQ(port.accesses[143], (Access{'D', 0x03}));  // the data register is left at 03
}

TEST_F(LinkTest, FirstClocksCarryAddressBits16And17) {
  struct Case {
    EmulatorAddress address;
    uint8_t firstFrame, firstBank;
  };
  for (Case c : {Case{0, 0x01, 0x03}, Case{0x1FFFF, 0x02, 0x02}, Case{0x10000, 0x03, 0x02},
                 Case{0x20000, 0x01, 0x01}, Case{0x3FFFF, 0x02, 0x00}}) {
    port.accesses.clear();
    WriteEmulatorByte(0, c.address);
    EXPECT_EQ(FrameData(port.accesses)[0], c.firstFrame) << std::hex << c.address;
    EXPECT_EQ(BankData(port.accesses)[0], c.firstBank) << std::hex << c.address;
  }
}

TEST_F(LinkTest, DataByteTravelsAsItsComplement) {
  WriteEmulatorByte(0x00, 0x1234);
  std::vector<uint8_t> frame = FrameData(port.accesses);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 16, frame.end()), std::vector<uint8_t>(8, 0x01));
  port.accesses.clear();
  WriteEmulatorByte(0xFF, 0x1234);
  frame = FrameData(port.accesses);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 16, frame.end()), std::vector<uint8_t>(8, 0x00));
}

TEST_F(LinkTest, ReadIs170WritesAnd8StatusReadsWithTheReadBackSequence) {
  port.status = 0x80;
  EXPECT_EQ(ReadEmulatorByte(0x1A5C3), 0xFF);
  EXPECT_EQ(port.Values('D').size() + port.Values('C').size(), 170u);
  EXPECT_EQ(port.Values('S').size(), 8u);
  std::vector<uint8_t> frame = FrameData(port.accesses);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 16, frame.end()), std::vector<uint8_t>(8, 0x01));
  // After the bank clocks: C00, D02, C00, D00, D02, C0A, C08, then per bit S, C08, C09; C08.
  std::vector<Access> tail(port.accesses.begin() + 146, port.accesses.end());
  std::vector<Access> expected = {{'C', 0x00}, {'D', 0x02}, {'C', 0x00}, {'D', 0x00},
                                  {'D', 0x02}, {'C', 0x0A}, {'C', 0x08}};
  for (int i = 0; i < 8; ++i) {
    expected.push_back({'S', 0x80});
    expected.push_back({'C', 0x08});
    expected.push_back({'C', 0x09});
  }
  expected.push_back({'C', 0x08});
  EXPECT_EQ(tail, expected);
  port.status = 0x00;
  EXPECT_EQ(ReadEmulatorByte(0), 0x00);
}

TEST(LinkRoundTrip, EveryAddressReadsBackWhatWasWritten) {
  TestWorld world(1);
  std::vector<uint8_t> image = RandomBytes(0x20000, 7);
  EmulatorTurn turn("loading");  // as a load takes the emulator once for all its bytes
  for (EmulatorAddress a = 0; a < 0x20000; ++a) WriteEmulatorByte(image[a], a);
  for (EmulatorAddress a = 0; a < 0x20000; ++a) {
    ASSERT_EQ(ReadEmulatorByte(a), image[a]) << std::hex << a;
    ASSERT_EQ(world.Memory()[a], image[a]);
  }
}

TEST(LinkRoundTrip, AbsentPortReadsFF) {
  TestWorld world(0);
  std::string error;
  ASSERT_TRUE(SetupPorts("absent", {}, error));
  ChoosePort(0x378);
  WriteEmulatorByte(0x12, 5);
  EXPECT_EQ(ReadEmulatorByte(5), 0xFF);
}

TEST_F(LinkTest, NoPortIsNeverDriven) {
  // With no port chosen the registers 0..2 belong to other hardware: no port sees an access,
  // neither the one last used nor a position that stands empty.
  port.status = 0x00;
  WriteEmulatorByte(0x12, 5);
  port.accesses.clear();
  ChoosePort(0);
  WriteEmulatorByte(0x12, 5);
  EXPECT_EQ(ReadEmulatorByte(5), 0xFF);  // nothing answers: the lines float high
  EXPECT_TRUE(port.accesses.empty());
  TestWorld::Attach(port);  // a position without a port, with a stale backend
  WriteEmulatorByte(0x12, 5);
  EXPECT_EQ(ReadEmulatorByte(5), 0xFF);
  EXPECT_TRUE(port.accesses.empty());
}

}  // namespace
}  // namespace kavlo::test
