// The GPIO port through the real kavlo binary, with the libgpiod stand-in preloaded: chips whose
// lines carry the emulator, whose memory and call counts the test reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PtySession.h"
#include "RunKavlo.h"
#include "StandInGpio.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

constexpr uint64_t WritesPerByteWritten = 148, WritesPerByteRead = 170, ReadsPerByteRead = 8;
// The lines the stand-in's emulator is wired to, unless a test wires it elsewhere.
const std::string Wired = "gpio:gpiochip0:2,3,4,5,6,7,8";

struct GpioPort : ::testing::Test {
  TestWorld files{0};
  std::string dir = files.dir.string();
  std::vector<uint8_t> pattern = RandomBytes(0x20000, 21);

  void SetUp() override { files.WriteFile("gpio.bin", pattern); }
  std::vector<uint8_t> Memory() { return TestWorld::ReadFile(GpioMemoryPath(dir)); }
  GpioCounts Counts() {
    GpioCounts counts;
    std::ifstream(GpioCountsPath(dir), std::ios::binary)
        .read(reinterpret_cast<char*>(&counts), sizeof counts);
    return counts;
  }
  void ForgetCounts() { std::filesystem::remove(GpioCountsPath(dir)); }
  // standIn: more settings of the stand-in, NAME=VALUE.
  std::vector<std::string> Env(const std::string& ports, std::vector<std::string> standIn = {}) {
    std::vector<std::string> env = {
        std::string("LD_PRELOAD=") + KAVLO_GPIOD_STANDIN, "STANDIN_DIR=" + dir,
        "ASAN_OPTIONS=verify_asan_link_order=0", "XDG_STATE_HOME=" + dir + "/state",
        // The records of the emulators: this test's own, as they are.
        "KAVLO_RECORD_DIR=" + dir + "/state/kavlo", "KAVLO_PORTS=" + ports, "STANDIN_GPIO_CHIPS",
        "STANDIN_GPIO_WIRING", "STANDIN_GPIO_STATUS", "STANDIN_GPIO_HELD", "STANDIN_GPIO_HOLD_NS"};
    env.insert(env.end(), standIn.begin(), standIn.end());
    return env;
  }
  Outcome Run(const std::vector<std::string>& args, const std::string& ports = Wired,
              const std::vector<std::string>& standIn = {}) {
    return RunKavlo(args, Env(ports, standIn), dir);
  }
  // One call a register access, each state changing data lines or control lines alone, and
  // every line given back.
  static void ExpectClean(const GpioCounts& c) {
    EXPECT_EQ(c.perLineCalls, 0u);
    EXPECT_EQ(c.mixedStates, 0u);
    EXPECT_EQ(c.unrequested, 0u);
    EXPECT_EQ(c.requested, 0u);
    EXPECT_EQ(c.releases, c.requests);
    EXPECT_EQ(c.closes, c.opens);
  }
};

TEST_F(GpioPort, LoadVerifyCompareAndSaveMoveTheBytesWithOneCallARegisterAccess) {
  std::vector<uint8_t> image = RandomBytes(256, 22);
  files.WriteFile("image.bin", image);
  constexpr uint32_t At = 0x1FF00;  // across the top bank
  struct Case {
    std::vector<std::string> args;
    uint64_t writes, reads;  // bytes written, bytes read
  };
  const Case cases[] = {{{"image.bin", "1FF00"}, 256, 0},
                        {{"image.bin", "1FF00", "-v"}, 256, 256},
                        {{"image.bin", "1FF00", "--compare"}, 0, 256},
                        {{"saved.bin", "--save", "1FF00", "1FFFF"}, 0, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    ForgetCounts();
    // The entry's default time: each state holds 1 us at least, a sample among them.
    Outcome o = Run(c.args, Wired, {"STANDIN_GPIO_HOLD_NS=1000"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    GpioCounts counts = Counts();
    EXPECT_EQ(counts.setCalls, c.writes * WritesPerByteWritten + c.reads * WritesPerByteRead);
    EXPECT_EQ(counts.getCalls, c.reads * ReadsPerByteRead);
    EXPECT_EQ(counts.requests, 7u);  // one claim of the seven lines
    EXPECT_EQ(counts.shortStates, 0u);
    ExpectClean(counts);
  }
  std::vector<uint8_t> expected = pattern;
  std::copy(image.begin(), image.end(), expected.begin() + At);
  EXPECT_TRUE(Memory() == expected);
  EXPECT_TRUE(TestWorld::ReadFile(dir + "/saved.bin") == image);
}

// The record and the lock are the emulator's, whatever name of its chip the entry uses.
TEST_F(GpioPort, EveryNameOfTheChipReachesOneEmulatorAndItsRecord) {
  std::vector<uint8_t> image = RandomBytes(200, 23);
  files.WriteFile("image.bin", image);
  ASSERT_EQ(Run({"image.bin"}).code, 0);
  for (const char* chip : {"gpiochip0", "/dev/gpiochip0", "0", "pinctrl-test"}) {
    SCOPED_TRACE(chip);
    ForgetCounts();
    Outcome o = Run({"image.bin", "--update"}, std::string("gpio:") + chip + ":2,3,4,5,6,7,8@2us",
                    {"STANDIN_GPIO_HOLD_NS=2000"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find(" 0 bytes sent, 200 already held"), std::string::npos) << o.out;
    ExpectClean(Counts());
    EXPECT_GT(Counts().getCalls, 0u);  // the probe's reads
    EXPECT_EQ(Counts().shortStates, 0u);
  }
  // One record, under the chip's path and the lines.
  std::vector<std::string> records;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/state/kavlo")) {
    if (entry.path().extension() != ".lock") records.push_back(entry.path().string());
  }
  ASSERT_EQ(records.size(), 1u);
  std::vector<uint8_t> record = TestWorld::ReadFile(records[0]);
  std::string identity = "gpio:/dev/gpiochip0:2,3,4,5,6,7,8";
  identity.push_back('\0');
  EXPECT_NE(std::search(record.begin(), record.end(), identity.begin(), identity.end()),
            record.end());
  // Other lines are another emulator, which the record knows nothing of.
  Outcome other = Run({"image.bin", "--update"}, "gpio:gpiochip0:9,10,11,12,13,14,15",
                      {"STANDIN_GPIO_WIRING=gpiochip0:9,10,11,12,13,14,15"});
  EXPECT_NE(other.out.find(" 200 bytes sent, 0 already held"), std::string::npos) << other.out;
}

TEST_F(GpioPort, EachFailureIsOneLineThatSaysWhatToDoAndNothingIsWritten) {
  files.WriteFile("image.bin", RandomBytes(100, 24));
  // A file under /dev that is no device at all.
  char notDevice[] = "/dev/shm/kavlo-gpio-XXXXXX";
  int fd = mkstemp(notDevice);
  ASSERT_GE(fd, 0);
  close(fd);
  struct Case {
    std::string ports;
    std::vector<std::string> standIn;
    std::string line;
  };
  const std::string denied =
      "STANDIN_GPIO_CHIPS=gpiochip0=pinctrl-test/54;gpiochip1=expander/8/denied";
  const Case cases[] = {
      {"gpio:gpiochip7:2,3,4,5,6,7,8", {}, "there is no GPIO chip 'gpiochip7' (kavlo --ports"},
      {"gpio:no-such-label:2,3,4,5,6,7,8", {}, "there is no GPIO chip 'no-such-label'"},
      {"gpio:/dev/null:2,3,4,5,6,7,8", {}, "there is no GPIO chip '/dev/null'"},
      {"gpio:" + std::string(notDevice) + ":2,3,4,5,6,7,8",
       {},
       "there is no GPIO chip '" + std::string(notDevice) + "'"},
      // A number or a path is never a label, whatever chip the user may not open.
      {"gpio:7:2,3,4,5,6,7,8", {denied}, "there is no GPIO chip '7'"},
      {"gpio:/dev/gpiochip7:2,3,4,5,6,7,8", {denied}, "there is no GPIO chip '/dev/gpiochip7'"},
      {"gpio:gpiochip1:2,3,4,5,6,7,8", {}, "the GPIO chip 'gpiochip1' has no line 8 (its lines"},
      {Wired,
       {"STANDIN_GPIO_HELD=gpiochip0:6=sysfs"},
       "line 6 of the GPIO chip 'gpiochip0' is held by 'sysfs': stop it"},
      {Wired,
       {"STANDIN_GPIO_HELD=gpiochip0:8=gpio-keys"},
       "line 8 of the GPIO chip 'gpiochip0' is held by 'gpio-keys': stop it"},
      {Wired,
       {"STANDIN_GPIO_CHIPS=gpiochip0=pinctrl-test/54/denied"},
       "no permission for the GPIO chip 'gpiochip0': add the udev rule the README gives"},
      // A label is looked for on every chip, so a chip the user may not open hides it.
      {"gpio:pinctrl-test:2,3,4,5,6,7,8",
       {denied},
       "no permission to open every GPIO chip, which finding the chip 'pinctrl-test' by its "
       "label needs: add the udev rule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ForgetCounts();
    Outcome o = Run({"image.bin"}, c.ports, c.standIn);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err.rfind("kavlo: " + c.line, 0), 0u) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    EXPECT_EQ(o.out.find("Loading"), std::string::npos);
    GpioCounts counts = Counts();
    EXPECT_EQ(counts.setCalls + counts.getCalls, 0u);
    ExpectClean(counts);
  }
  unlink(notDevice);
  EXPECT_TRUE(Memory() == pattern);
}

TEST_F(GpioPort, BadEntriesAreRefusedBeforeAnythingMoves) {
  struct Case {
    std::string ports, error;
  };
  const Case cases[] = {
      {"gpio:gpiochip0:2,3,4,5,6,7", "names 6 lines"},
      {"gpio:gpiochip0:2,3,4,5,6,7,8,9", "unknown entry '9'"},
      {"gpio:gpiochip0:2,3,4,5,6,7,2", "names line 2 twice"},
      {"gpio:gpiochip0:2,3,4,x,6,7,8", "use gpio:CHIP:D0,D1,C0,C1,C2,C3,S7"},
      {"gpio:gpiochip0:2,3,4,5x,6,7,8", "use gpio:CHIP:D0,D1,C0,C1,C2,C3,S7"},
      {"gpio:2,3,4,5,6,7,8", "use gpio:CHIP:D0,D1,C0,C1,C2,C3,S7"},
      {"gpio:gpiochip0:2,3,4,5,6,7,8@2", "bad time '2'"},
      // Another entry after the seven lines is an entry of its own.
      {"gpio:gpiochip0:2,3,4,5,6,7,8,sim,sim", "names the memory file"},
  };
  files.WriteFile("image.bin", RandomBytes(10, 25));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ports);
    Outcome o = Run({"image.bin"}, c.ports);
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find(c.error), std::string::npos) << o.err;
  }
  EXPECT_EQ(Counts().setCalls, 0u);
}

TEST_F(GpioPort, AWatchAndTheMenuProgramShareTheEmulator) {
  std::vector<uint8_t> image = RandomBytes(500, 26);
  std::string path = files.WriteFile("image.bin", image);
  std::vector<std::string> env = Env("sim:" + dir + "/lpt1.bin," + Wired);
  env.emplace_back("KAVLO_WATCH_SETTLE=0");
  PtySession watch({path, "-2", "-v", "--watch"}, env);
  ASSERT_TRUE(watch.WaitForTextOnAnyRow("kavlo: watching"));
  // The menu program on the same lines, as LPT2, edits while the watch waits.
  PtySession menu({}, env);
  ASSERT_TRUE(menu.WaitForText(7, DumpRow(std::vector<uint8_t>(16, 0xFF), 0)));
  menu.Send(std::string("\x1b[D") + "\x1b[D" + "\r\r");  // Option, Port: LPT2
  ASSERT_TRUE(menu.WaitForText(6, " Port     LPT2 "));
  menu.Send("\x1b");
  ASSERT_TRUE(menu.WaitForTextGone(6, "Port"));
  menu.Send(std::string("\x1b[D") + "\r");  // Edit
  std::vector<uint8_t> held = pattern;
  std::copy(image.begin(), image.end(), held.begin());
  ASSERT_TRUE(menu.WaitForText(7, DumpRow(held, 0)));
  menu.Send("C0\x1b");
  ASSERT_TRUE(menu.WaitForTextGone(24, "Alt-A"));
  for (size_t i = 100; i < 104; ++i) image[i] = static_cast<uint8_t>(~image[i]);
  files.ReplaceFile("image.bin", image);
  // The menu's edit is in the emulator's record: the reload puts the file's byte back there too.
  ASSERT_TRUE(watch.WaitForTextOnAnyRow("  Complete: 5 bytes written, 495 unchanged"));
  watch.Signal(SIGINT);
  EXPECT_EQ(watch.WaitForExit(), 0);
  menu.Send(std::string("\x1b[C") + "\x1b[C" + "\r");  // Quit
  EXPECT_EQ(menu.WaitForExit(), 0);
  std::vector<uint8_t> expected = pattern;
  std::copy(image.begin(), image.end(), expected.begin());
  EXPECT_TRUE(Memory() == expected);
  ExpectClean(Counts());
}

TEST_F(GpioPort, TheMenuProgramTellsARefusalAndGoesOnWithThePortAbsent) {
  struct Case {
    std::string standIn, told;
  };
  const Case cases[] = {
      {"STANDIN_GPIO_HELD=gpiochip0:8=other", " gpio:gpiochip0 is busy or cannot be opened"},
      {"STANDIN_GPIO_CHIPS=gpiochip0=pinctrl-test/54/denied", " No permission for gpio:gpiochip0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standIn);
    PtySession session({}, Env(Wired, {c.standIn}));
    ASSERT_TRUE(session.WaitForText(11, " Strike any key..."));
    EXPECT_NE(session.Row(10).find(c.told), std::string::npos) << session.Row(10);
    session.Send(" ");
    ASSERT_TRUE(session.WaitForText(7, DumpRow(std::vector<uint8_t>(16, 0xFF), 0)));
    session.Send(std::string("\x1b[D") + "\r");  // Quit
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_TRUE(Memory() == pattern);
    EXPECT_EQ(Counts().setCalls, 0u);
  }
}

}  // namespace
}  // namespace kavlo::test
