// The paced simulator: a time per register access at the end of a simulator entry of
// KAVLO_PORTS. The memory file is the path without it; a malformed entry is refused. The waits
// run on a test clock, and once through the real binary on the real one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "RunKavlo.h"
#include "TestWorld.h"
#include "platform/ports/SimulatedPort.h"

namespace kavlo::test {
namespace {

TEST(PacedSimulator, LoadsIntoThePathBeforeTheTime) {
  TestWorld files{0};
  std::vector<uint8_t> image = RandomBytes(8, 8);
  std::string file = files.WriteFile("image.bin", image);
  std::string dir = files.dir.string();
  std::filesystem::create_directory(dir + "/at@home");
  struct Case {
    std::string entry, memory;
  };
  const Case cases[] = {
      {"sim:" + dir + "/a.bin@1us", dir + "/a.bin"},
      {"sim:" + dir + "/b.bin@250ns", dir + "/b.bin"},
      {"sim@2us", dir + "/kavlo/emulator.bin"},
      // An "@" in a folder's name is part of the path.
      {"sim:" + dir + "/at@home/c.bin@1us", dir + "/at@home/c.bin"},
      {"sim:" + dir + "/at@home/d.bin", dir + "/at@home/d.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Outcome o = RunKavlo({file}, {"KAVLO_PORTS=" + c.entry, "XDG_STATE_HOME=" + dir});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "");
    std::vector<uint8_t> memory = TestWorld::ReadFile(c.memory);
    ASSERT_EQ(memory.size(), 0x20000u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), memory.begin()));
  }
  for (const std::string entry : {"simx", "sim:", "sim:@1us", "sim1us"}) {
    SCOPED_TRACE(entry);
    Outcome o = RunKavlo({file}, {"KAVLO_PORTS=" + entry, "XDG_STATE_HOME=" + dir});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err.rfind("kavlo: unknown entry '" + entry + "' in KAVLO_PORTS", 0), 0u) << o.err;
  }
  // An "@" in the file's name starts a time: a wrong one is refused and makes no file.
  for (const std::string time : {"0us", "1s", "1001ms", "1.5us", "2 us", "1000000001ns", "-1us",
                                 "+1us", " 1us", "1us@1us", "home", ""}) {
    SCOPED_TRACE(time);
    std::string entry = "sim:" + dir + "/f.bin@" + time;
    Outcome o = RunKavlo({file}, {"KAVLO_PORTS=" + entry, "XDG_STATE_HOME=" + dir});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err.rfind("kavlo: bad time '" + time + "' in KAVLO_PORTS", 0), 0u) << o.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/f.bin@" + time));
    EXPECT_FALSE(std::filesystem::exists(dir + "/f.bin"));
  }
}

// The real clock: a load of n bytes is at least n × 148 register accesses, each its pace.
TEST(PacedSimulator, ALoadTakesAtLeastItsPaceForEveryRegisterAccess) {
  TestWorld files{0};
  std::string file = files.WriteFile("image.bin", RandomBytes(16, 9));
  std::string memory = (files.dir / "m.bin").string();
  auto start = std::chrono::steady_clock::now();
  Outcome o = RunKavlo({file}, {"KAVLO_PORTS=sim:" + memory + "@10us"});
  auto taken = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(o.code, 0) << o.err;
  EXPECT_GE(taken, std::chrono::microseconds(10) * 16 * 148);
}

// Time passes only when the device sleeps; each sleep ends late by late.
struct TestClock : PaceClock {
  uint64_t time = 5'000'000'000;
  uint64_t late = 0;
  int reads = 0, sleeps = 0;
  uint64_t Now() override {
    ++reads;
    return time;
  }
  void SleepUntil(uint64_t when) override {
    ++sleeps;
    time = std::max(time, when) + late;
  }
};

// A port on the test clock; no memory file, for accesses that never store a byte.
struct PacedPort {
  TestClock clock;
  SimulatedPort port;
  explicit PacedPort(uint32_t nanos, uint64_t late = 0) {
    clock.late = late;
    port.pace = {nanos, 0, &clock};
  }
  // Reads and writes in turn: both take their time.
  void Access(int count) {
    for (int i = 0; i < count; ++i) {
      if (i % 2 != 0) {
        port.In(StatusRegister);
      } else {
        port.Out(DataRegister, 0x55);
      }
    }
  }
};

TEST(PacedSimulator, EveryAccessTakesItsPaceWithoutSpinning) {
  struct Case {
    uint32_t nanos;
    int accesses;
    uint64_t late;
    int sleepsAtMost;  // a short pace sleeps once for many accesses
  };
  for (Case c :
       {Case{1000, 20000, 0, 200}, Case{1000, 20000, 60'000, 200}, Case{250, 40000, 50'000, 100},
        Case{1'000'000, 20, 0, 20}, Case{1'000'000, 20, 60'000, 20}}) {
    SCOPED_TRACE(::testing::Message() << c.nanos << " ns, " << c.late << " late");
    PacedPort paced(c.nanos, c.late);
    uint64_t start = paced.clock.time;
    paced.Access(c.accesses);
    uint64_t taken = paced.clock.time - start;
    uint64_t expected = uint64_t{c.nanos} * static_cast<uint64_t>(c.accesses);
    EXPECT_GE(taken, expected);
    EXPECT_LE(taken, expected + 1'000'000);    // a late wake is made up, not added to each access
    EXPECT_EQ(paced.clock.reads, c.accesses);  // the clock is read once an access: no polling
    EXPECT_LE(paced.clock.sleeps, c.sleepsAtMost);
    EXPECT_GE(paced.clock.sleeps, 1);
  }
}

// The time a sleep runs past the due moment is credit: the accesses it covers, up to the one due
// at the very moment the sleep ended, pass without a sleep of their own.
TEST(PacedSimulator, TheAccessesASleepCoversTakeNoSleepOfTheirOwn) {
  for (uint64_t late : {uint64_t{0}, uint64_t{60'000}}) {
    SCOPED_TRACE(late);
    PacedPort paced(1000, late);
    uint64_t start = paced.clock.time;
    paced.Access(1);
    ASSERT_EQ(paced.clock.sleeps, 1);
    auto covered = static_cast<int>((paced.clock.time - start) / 1000);
    ASSERT_GT(covered, 1);
    paced.Access(covered - 1);
    EXPECT_EQ(paced.clock.sleeps, 1);
    paced.Access(1);
    EXPECT_EQ(paced.clock.sleeps, 2);
  }
}

TEST(PacedSimulator, AnIdleDeviceKeepsNoCreditOfItsIdleTime) {
  for (uint32_t nanos : {1000u, 1'000'000u}) {
    SCOPED_TRACE(nanos);
    PacedPort paced(nanos);
    paced.Access(10);
    paced.clock.time += 1'000'000'000;  // a second with no access
    uint64_t start = paced.clock.time;
    paced.Access(1000);
    EXPECT_GE(paced.clock.time - start, uint64_t{nanos} * 1000);
  }
}

}  // namespace
}  // namespace kavlo::test
