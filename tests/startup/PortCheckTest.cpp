// kavlo --ports and kavlo --check through the real binary, on the simulator, on printer ports and
// GPIO chips of the stand-ins, and on ports with nothing that answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FtdiStandIn.h"
#include "RunKavlo.h"
#include "StandInGpio.h"
#include "StandInPorts.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

struct PortCheck : ::testing::Test {
  TestWorld files{0};
  std::string dir = files.dir.string();
  std::vector<uint8_t> pattern = RandomBytes(0x20000, 31);

  void SetUp() override {
    for (const char* name : {"gpio.bin", "parport0.bin", "sim.bin"}) files.WriteFile(name, pattern);
    files.WriteFile(std::filesystem::path(FtdiMemoryPath(dir, 0)).filename().string(), pattern);
  }
  // Every stand-in: two printer ports, one FTDI cable and the default GPIO chips, the emulator on
  // each.
  std::vector<std::string> Env(const std::string& ports, std::vector<std::string> more = {}) {
    std::vector<std::string> env = {
        std::string("LD_PRELOAD=") + KAVLO_STANDIN + " " + KAVLO_GPIOD_STANDIN + " " +
            KAVLO_FTDI_STANDIN,
        "STANDIN_DIR=" + dir, "STANDIN_PORTS=2", "STANDIN_FAULTS",
        "ASAN_OPTIONS=verify_asan_link_order=0", "XDG_STATE_HOME=" + dir + "/state",
        // The records of the emulators: this test's own, as they are.
        "KAVLO_RECORD_DIR=" + dir + "/state/kavlo",
        ports.empty() ? "KAVLO_PORTS" : "KAVLO_PORTS=" + ports, "STANDIN_GPIO_CHIPS",
        "STANDIN_GPIO_WIRING", "STANDIN_GPIO_STATUS", "STANDIN_GPIO_HELD", "STANDIN_GPIO_HOLD_NS",
        "STANDIN_FTDI_ADAPTERS", "STANDIN_FTDI_FAULTS"};
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }
  std::vector<uint8_t> Memory(const std::string& name) {
    return TestWorld::ReadFile(dir + "/" + name);
  }
};

TEST_F(PortCheck, PortsListsEachPortWithTheEntryThatNamesIt) {
  Outcome o = RunKavlo({"--ports"}, Env(""), dir);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  for (const char* line : {"  parport0     /dev/parport0 at 0x378           KAVLO_PORTS=parport0\n",
                           "  parport1     /dev/parport1 at 0x278           KAVLO_PORTS=parport1\n",
                           "GPIO chips:\n  gpiochip0    pinctrl-test, 54 lines           "
                           "KAVLO_PORTS=gpio:gpiochip0:D0,D1,C0,C1,C2,C3,S7\n",
                           "  gpiochip1    expander, 8 lines                "
                           "KAVLO_PORTS=gpio:gpiochip1:D0,D1,C0,C1,C2,C3,S7\n"}) {
    EXPECT_NE(o.out.find(line), std::string::npos) << line << o.out;
  }
  EXPECT_EQ(o.out.rfind("Printer ports (the ppdev module is ", 0), 0u) << o.out;
  EXPECT_NE(o.out.find("KAVLO_PORTS=sim or sim:PATH\n"), std::string::npos);
  // Nothing is claimed or moved for a list.
  EXPECT_TRUE(Memory("parport0.bin") == pattern);
  GpioCounts counts;
  std::ifstream(GpioCountsPath(dir), std::ios::binary)
      .read(reinterpret_cast<char*>(&counts), sizeof counts);
  EXPECT_EQ(counts.requests + counts.setCalls, 0u);
  EXPECT_EQ(counts.closes, counts.opens);

  Outcome none = RunKavlo(
      {"--ports"},
      Env("", {"STANDIN_PORTS=0", "STANDIN_GPIO_CHIPS=", "STANDIN_FTDI_ADAPTERS=none"}), dir);
  EXPECT_NE(none.out.find(":\n  none found\nFTDI adapters:\n  none found\n"), std::string::npos)
      << none.out;
  EXPECT_NE(none.out.find("GPIO chips:\n  none found\n"), std::string::npos) << none.out;
  // A chip the user may not open is listed as such, the others as ever.
  Outcome denied = RunKavlo(
      {"--ports"},
      Env("", {"STANDIN_GPIO_CHIPS=gpiochip0=pinctrl-test/54/denied;gpiochip2=expander/8"}), dir);
  EXPECT_NE(denied.out.find("GPIO chips:\n"
                            "  gpiochip0    (no permission: the udev rule)   "
                            "KAVLO_PORTS=gpio:gpiochip0:D0,D1,C0,C1,C2,C3,S7\n"
                            "  gpiochip2    expander, 8 lines                "
                            "KAVLO_PORTS=gpio:gpiochip2:D0,D1,C0,C1,C2,C3,S7\n"
                            "The simulated"),
            std::string::npos)
      << denied.out;
}

TEST_F(PortCheck, AnAnsweringEmulatorKeepsItsBytesOnEveryKindOfPort) {
  const std::string gpio = "gpio:gpiochip0:2,3,4,5,6,7,8";
  struct Case {
    std::string ports, choice, memory;
  };
  const Case cases[] = {{"sim:" + dir + "/sim.bin", "-1", "sim.bin"},
                        {"", "-1", "parport0.bin"},  // the scan's first port
                        {"none," + gpio, "-2", "gpio.bin"},
                        {"absent,absent,ftdi:s:0x0403:0x6001:KV00000", "-3",
                         std::filesystem::path(FtdiMemoryPath(dir, 0)).filename().string()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memory);
    Outcome o = RunKavlo({"--check", c.choice}, Env(c.ports), dir);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find(": the emulator answers; 4 addresses written, read back and given their "
                         "bytes back\n"),
              std::string::npos)
        << o.out;
    EXPECT_TRUE(Memory(c.memory) == pattern);
  }
}

TEST_F(PortCheck, WithoutAnAnswerItSaysWhatTheStatusLineShowedAndWhatThatSuggests) {
  const std::string gpio = "gpio:gpiochip0:2,3,4,5,6,7,8";
  struct Case {
    std::string ports;
    std::vector<std::string> standIn;
    std::string showed, suggests;
  };
  const std::string low = "status bit 7 was always 0 (pin 11 high)",
                    high = "status bit 7 was always 1 (pin 11 low)";
  const Case cases[] = {
      {"absent", {}, high, "KAVLO_PORTS names it absent: nothing is attached"},
      {gpio, {"STANDIN_GPIO_WIRING=none"}, low, "nothing is attached, or the cable's pin 11"},
      {gpio, {"STANDIN_GPIO_STATUS=unwired"}, low, "nothing is attached, or the cable's pin 11"},
      {"ftdi",
       {"STANDIN_FTDI_FAULTS=ftdi0:pin11=unwired"},
       low,
       "nothing is attached, or the cable's pin 11"},
      {gpio, {"STANDIN_GPIO_STATUS=unpowered"}, high, "the emulator has no power"},
      {gpio,
       {"STANDIN_GPIO_STATUS=noise"},
       "status bit 7 changed, but not as the bytes written (noise)",
       "a loose cable or ground"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ports + " " + (c.standIn.empty() ? "" : c.standIn[0]));
    Outcome o = RunKavlo({"--check"}, Env(c.ports, c.standIn), dir);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find("LPT1 (" + c.ports + "): no emulator answers; " + c.showed + "\n"),
              std::string::npos)
        << o.out;
    EXPECT_NE(o.out.find(" That suggests: " + c.suggests), std::string::npos) << o.out;
  }
}

TEST_F(PortCheck, APortThatCannotBeHadOrIsNotThereEndsTheCheck) {
  struct Case {
    std::vector<std::string> args;
    std::string ports;
    std::vector<std::string> standIn;
    int code;
    std::string out, err;
  };
  const Case cases[] = {
      {{"--check"},
       "gpio:gpiochip0:2,3,4,5,6,7,8",
       {"STANDIN_GPIO_HELD=gpiochip0:3=sysfs"},
       1,
       "",
       "kavlo: line 3 of the GPIO chip 'gpiochip0' is held by 'sysfs': stop it"},
      {{"--check", "-1"},
       "",
       {"STANDIN_FAULTS=parport0:open=EACCES"},
       1,
       "",
       "kavlo: cannot claim the printer port /dev/parport0: no permission"},
      {{"--check", "-3"}, "absent", {}, 1, " No printer port at LPT3: nothing checked\n", ""},
      {{"--check", "-4"}, "absent", {}, 2, "", "kavlo: --check takes -1, -2 or -3, not '-4'\n"},
      {{"image.bin", "--check"},
       "absent",
       {},
       2,
       "",
       "kavlo: --check stands first, without a file: kavlo --check [-1|-2|-3]\n"},
  };
  files.WriteFile("image.bin", RandomBytes(10, 32));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back() + " " + c.ports);
    Outcome o = RunKavlo(c.args, Env(c.ports, c.standIn), dir);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), c.err.empty() ? 0 : 1) << o.err;
    EXPECT_NE(o.out.find(c.out), std::string::npos) << o.out;
  }
  EXPECT_TRUE(Memory("gpio.bin") == pattern);
  EXPECT_TRUE(Memory("parport0.bin") == pattern);
}

}  // namespace
}  // namespace kavlo::test
