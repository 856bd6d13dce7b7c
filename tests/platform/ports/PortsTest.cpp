// The port table built from KAVLO_PORTS and the real ports found, with fake real ports: the
// words the ports answer to, and that each transaction reaches its own port.
#include <gtest/gtest.h>

#include <vector>

#include "TestWorld.h"
#include "platform/ports/PortAccess.h"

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
           Case{nullptr, {0x378, 0x278, 0x3BC, 0x2BC}, {0x378, 0x278, 0x3BC}},  // three at most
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

TEST_F(PortTable, EachBaseWordReachesItsOwnRealPort) {
  std::string error;
  ASSERT_TRUE(SetupPorts("parport1,none,parport0", Found({0x278, 0x3BC}), error)) << error;
  EXPECT_EQ(PortName(0), "parport1");
  EXPECT_EQ(PortName(2), "parport0");
  // LPT1 is parport1 and LPT3 parport0, each at its own address; any other word is no port,
  // also the word of a register that is not a port's base, and the empty LPT2's 0.
  struct Case {
    uint16_t word;
    int lpt1, lpt3;  // the accesses each real port has seen after the transaction
  };
  for (Case c : {Case{0x3BC, 3, 0}, Case{0x3BD, 3, 0}, Case{0x278, 3, 3}, Case{0, 3, 3},
                 Case{0x27A, 3, 3}, Case{0x3BC, 6, 3}}) {
    uint32_t status = RunOnPort<3>(PortWithBase(c.word), [](auto& pins) {
      pins.Data(1);
      pins.Control(1);
      pins.Sample();
    });
    EXPECT_EQ(backends[1].accesses, c.lpt1) << std::hex << c.word;
    EXPECT_EQ(backends[0].accesses, c.lpt3) << std::hex << c.word;
    EXPECT_EQ(status, c.word == 0x3BC || c.word == 0x278 ? 0u : 1u) << std::hex << c.word;
  }
}

TEST_F(PortTable, AMissingRealPortOrAnEmptyPathIsRefused) {
  for (const char* setting : {"parport2", "/dev/parport9", "sim:", "parport", "sims"}) {
    std::string error;
    EXPECT_FALSE(SetupPorts(setting, Found({0x378}), error)) << setting;
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(PortTable, AnFtdiEntryTakesLibftdisDeviceStringsAndATime) {
  struct Case {
    const char* setting;
    bool taken;
  };
  for (Case c :
       {Case{"ftdi", true}, Case{"ftdi@200ns", true}, Case{"ftdi:d:1/10", true},
        Case{"ftdi:i:0x0403:0x6001", true}, Case{"ftdi:i:0x0403:0x6014:1@2us", true},
        Case{"ftdi:s:0x0403:0x6001:A:B/C", true}, Case{"ftdi:d:1/10@1us", true},
        Case{"ftdi:d:1", false}, Case{"ftdi:d:1/", false}, Case{"ftdi:i:0x0403", false},
        Case{"ftdi:i:0x0403:", false}, Case{"ftdi:s:0x0403:0x6001", false},
        Case{"ftdi:s:0x0403:0x6001:", false}, Case{"ftdi:x:1/2", false}, Case{"ftdi:i:-1:2", false},
        Case{"ftdis", false}, Case{"ftdi@0us", false}, Case{"ftdi:", false}}) {
    std::string error;
    EXPECT_EQ(SetupPorts(c.setting, {}, error), c.taken) << c.setting << ": " << error;
    EXPECT_EQ(PortName(0), c.taken ? c.setting : "") << c.setting;
    EXPECT_EQ(error.empty(), c.taken) << c.setting;
  }
}

TEST_F(PortTable, APacedSimulatorTakesItsTimeFromTheEntry) {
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
    EXPECT_EQ(PrinterPorts[0].sim.pace.nanos, c.nanos) << c.time;
    EXPECT_EQ(PrinterPorts[0].backend, &PrinterPorts[0].sim) << c.time;
    EXPECT_TRUE(IsSimulatedMemoryFile(dir + "/p.bin")) << c.time;
  }
}

TEST_F(PortTable, ATransactionLeavesTheSimulatorsRegistersAsItWroteThem) {
  std::string error;
  ASSERT_TRUE(SetupPorts(("sim:" + world.dir.string() + "/r.bin").c_str(), {}, error)) << error;
  // One transaction with a result, one without: both leave the device where they put it.
  uint32_t status = RunOnPort<3>(PortWithBase(0x378), [](auto& pins) {
    pins.Data(0x5A);
    pins.Control(0x08);
    pins.Sample();
  });
  EXPECT_EQ(status, 0u);  // the read-back line is low: nothing shifted out yet
  EXPECT_EQ(TestWorld::Device().data, 0x5Au);
  EXPECT_EQ(TestWorld::Device().control, 0x08u);
  RunOnPort<1>(PortWithBase(0x378), [](auto& pins) { pins.Data(0xA5); });
  EXPECT_EQ(TestWorld::Device().data, 0xA5u);
}

TEST_F(PortTable, SettingUpAgainGivesBackTheMemoryFiles) {
  std::string dir = world.dir.string();
  std::string setting = "sim:" + dir + "/a.bin,sim:" + dir + "/b.bin,sim:" + dir + "/c.bin";
  for (int round = 0; round < 3; ++round) {
    std::string error;
    EXPECT_TRUE(SetupPorts(setting.c_str(), {}, error)) << round << ": " << error;
    // A test backend in a simulator's place leaves its memory file to be given back all the same.
    TestWorld::Attach(backends[round], round);
  }
}

}  // namespace
}  // namespace kavlo::test
