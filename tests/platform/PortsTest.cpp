// The port table built from KAVLO_PORTS and the real ports found, with fake real ports: the
// words the ports answer to, and that each register access reaches its own port.
#include <gtest/gtest.h>

#include <vector>

#include "TestWorld.h"
#include "platform/Ports.h"

namespace kavlo::test {
namespace {

struct CountingPort : PortBackend {
  int accesses = 0;
  void Out(uint16_t, uint8_t) override { ++accesses; }
  uint8_t In(uint16_t) override {
    ++accesses;
    return 0;
  }
};

class PortTable : public ::testing::Test {
 protected:
  TestWorld world{0};
  CountingPort backends[3];
  std::vector<FoundPort> Found(std::vector<unsigned long> bases) {
    std::vector<FoundPort> found;
    for (size_t i = 0; i < bases.size(); ++i) {
      std::string name = "parport" + std::to_string(i);
      found.push_back({name, "/dev/" + name, bases[i], &backends[i]});
    }
    return found;
  }
};

TEST_F(PortTable, RealPortsTakeTheirAddressUnlessUnknownOrTakenAlready) {
  struct Case {
    const char* setting;  // nullptr: KAVLO_PORTS not set
    std::vector<unsigned long> found;
    std::vector<uint16_t> words;  // LPT1..LPT3
  };
  for (const Case& c : {
           Case{nullptr, {0x378, 0x278, 0x3BC}, {0x378, 0x278, 0x3BC}},
           Case{nullptr, {0x3BC, 0x378}, {0x3BC, 0x378, 0}},
           Case{nullptr, {0, 2, 3}, {0x378, 0x278, 3}},  // 0..2: the system did not say
           Case{nullptr, {0x378, 0x379, 0x376}, {0x378, 0x278, 0x3BC}},  // answering already
           Case{nullptr, {0x378, 0x37B, 0x375}, {0x378, 0x37B, 0x375}},  // just clear of it
           Case{"absent,parport0", {0x37A}, {0x378, 0x278}},
           Case{"none,/dev/parport1,parport0", {0x278, 0x378}, {0, 0x378, 0x278}},
           Case{"none,parport0", {0xFFFF}, {0, 0xFFFF}},  // an empty position clashes with none
       }) {
    std::string error;
    ASSERT_TRUE(SetupPorts(c.setting, Found(c.found), error)) << error;
    EXPECT_FALSE(SimulatorStoodIn);
    for (size_t i = 0; i < c.words.size(); ++i) {
      EXPECT_EQ(PrinterPorts[i].base, c.words[i]) << (c.setting ? c.setting : "") << " " << i;
    }
  }
}

TEST_F(PortTable, EachRegisterAccessReachesItsOwnRealPort) {
  std::string error;
  ASSERT_TRUE(SetupPorts("parport1,none,parport0", Found({0x278, 0x3BC}), error)) << error;
  EXPECT_EQ(PrinterPorts[0].name, "parport1");
  EXPECT_EQ(PrinterPorts[2].kind, PortKind::Backend);
  PortOut(0x3BC, 1);  // LPT1 is parport1, at its own address
  PortIn(0x3BD);
  PortOut(0x3BC + 2, 1);
  EXPECT_EQ(backends[1].accesses, 3);
  PortOut(0x3BE + 1, 1);  // past the control register: no port
  EXPECT_EQ(backends[1].accesses, 3);
  PortOut(0x278, 1);  // LPT3 is parport0, at its own address
  EXPECT_EQ(backends[0].accesses, 1);
  PortIn(0x3BC);
  EXPECT_EQ(backends[1].accesses, 4);
  EXPECT_EQ(backends[0].accesses, 1);
}

TEST_F(PortTable, AMissingRealPortOrAnEmptyPathIsRefused) {
  for (const char* setting : {"parport2", "/dev/parport9", "sim:", "parport", "sims"}) {
    std::string error;
    EXPECT_FALSE(SetupPorts(setting, Found({0x378}), error)) << setting;
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(PortTable, APacedSimulatorTakesItsTimeOnEveryRegisterAccess) {
  std::string dir = world.dir.string(), error;
  // 1 ns to 1 s; beyond it the time is refused. 0: refused.
  struct Case {
    std::string time;
    uint32_t nanos;
  };
  for (const Case& c : {Case{"1000000000ns", 1000000000}, Case{"1000ms", 1000000000},
                        Case{"1000000001ns", 0}, Case{"1000001us", 0}, Case{"20ms", 20000000}}) {
    bool taken = SetupPorts(("sim:" + dir + "/p.bin@" + c.time).c_str(), {}, error);
    EXPECT_EQ(taken, c.nanos != 0) << c.time;
    if (!taken) {
      EXPECT_EQ(error, "bad time '" + c.time +
                           "' in KAVLO_PORTS (a whole number of ns, us or ms, from 1ns to 1000ms)");
      continue;
    }
    EXPECT_EQ(PrinterPorts[0].paceNanos, c.nanos) << c.time;
    EXPECT_TRUE(IsSimulatedMemoryFile(dir + "/p.bin")) << c.time;
  }
  // The last case: each access, read or write, books the device's next free moment.
  uint64_t due = PrinterPorts[0].paceDue;
  PortIn(0x379);
  EXPECT_GT(PrinterPorts[0].paceDue, due);
  due = PrinterPorts[0].paceDue;
  PortOut(0x378, 0x55);
  EXPECT_GT(PrinterPorts[0].paceDue, due);
}

TEST_F(PortTable, ATransactionLeavesTheSimulatorsRegistersAsItWroteThem) {
  std::string error;
  ASSERT_TRUE(SetupPorts(("sim:" + world.dir.string() + "/r.bin").c_str(), {}, error)) << error;
  // One transaction with a result, one without: both leave the device where they put it.
  uint8_t status = RunOnPort(0x378, 0x37A, [](auto io) {
    io.PortOut(0x378, 0x5A);
    io.PortOut(0x37A, 0x08);
    return io.PortIn(0x379);
  });
  EXPECT_EQ(status, 0x7F);  // the read-back line is low: nothing shifted out yet
  EXPECT_EQ(PortIn(0x378), 0x5A);
  EXPECT_EQ(PortIn(0x37A), 0x08);
  RunOnPort(0x378, 0x37A, [](auto io) { io.PortOut(0x378, 0xA5); });
  EXPECT_EQ(PortIn(0x378), 0xA5);
}

TEST_F(PortTable, SettingUpAgainGivesBackTheMemoryFiles) {
  std::string dir = world.dir.string();
  std::string setting = "sim:" + dir + "/a.bin,sim:" + dir + "/b.bin,sim:" + dir + "/c.bin";
  for (int round = 0; round < 3; ++round) {
    std::string error;
    EXPECT_TRUE(SetupPorts(setting.c_str(), {}, error)) << round << ": " << error;
    // A test backend in a simulator's place leaves its memory file to be given back all the same.
    PrinterPorts[round].kind = PortKind::Backend;
    PrinterPorts[round].backend = &backends[round];
  }
}

}  // namespace
}  // namespace kavlo::test
