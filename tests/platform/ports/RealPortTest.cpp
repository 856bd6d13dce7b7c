// The real printer-port backend through the real kavlo binary, with the libieee1284 stand-in
// preloaded: ppdev ports parport0..parport2 whose emulator memory and call counts the test reads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PtySession.h"
#include "RunKavlo.h"
#include "StandInPorts.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

constexpr uint64_t WritesPerByteWritten = 148, WritesPerByteRead = 170, ReadsPerByteRead = 8;

struct RealPorts : ::testing::Test {
  TestWorld files{0};
  std::string dir = files.dir.string();
  std::vector<uint8_t> pattern = RandomBytes(0x20000, 12);
  std::filesystem::path home = std::filesystem::current_path();

  // The program runs in the temporary directory, where short names point.
  void SetUp() override {
    std::filesystem::current_path(files.dir);
    for (int n = 0; n < StandInPortCount; ++n) files.WriteFile(MemoryName(n), pattern);
  }
  void TearDown() override { std::filesystem::current_path(home); }
  static std::string MemoryName(int n) { return "parport" + std::to_string(n) + ".bin"; }
  std::vector<uint8_t> Memory(int n) { return TestWorld::ReadFile(StandInMemoryPath(dir, n)); }
  StandInCounts Counts(int n) {
    StandInCounts counts;
    std::ifstream(StandInCountsPath(dir, n), std::ios::binary)
        .read(reinterpret_cast<char*>(&counts), sizeof counts);
    return counts;
  }
  // ports: the KAVLO_PORTS value, or empty for none (the scan).
  std::vector<std::string> Env(const std::string& ports, const std::string& faults = "") {
    return {std::string("LD_PRELOAD=") + KAVLO_STANDIN, "STANDIN_DIR=" + dir,
            "STANDIN_FAULTS=" + faults,
            // kavlo under the sanitizers: the stand-in comes first in the library list.
            "ASAN_OPTIONS=verify_asan_link_order=0",
            // The records of the ports: this test's own, as its ports are.
            "XDG_STATE_HOME=" + dir + "/state",
            ports.empty() ? "KAVLO_PORTS" : "KAVLO_PORTS=" + ports};
  }
  Outcome Run(const std::vector<std::string>& args, const std::string& ports,
              const std::string& faults = "") {
    return RunKavlo(args, Env(ports, faults), dir);
  }
  // Each operation claims the port and gives it back: operations of them, or at least one when
  // the count is not fixed (0).
  static void ExpectGivenBack(const StandInCounts& c, uint64_t operations = 1) {
    if (operations != 0) {
      EXPECT_EQ(c.opens, operations);
    }
    EXPECT_GE(c.opens, 1u);
    EXPECT_EQ(c.claims, c.opens);
    EXPECT_EQ(c.releases, c.opens);
    EXPECT_EQ(c.closes, c.opens);
    EXPECT_EQ(c.claimed, 0u);
  }
};

// The same bytes as a raw image, Intel HEX and S-records, placed at 0x10F00 (across a bank).
TEST_F(RealPorts, LoadsOfEachFormatOnEachPortCountEveryCall) {
  constexpr uint32_t At = 0x10F00;
  std::vector<uint8_t> image = RandomBytes(300, 3);
  files.WriteFile("image.bin", image);
  std::string srec = "srec_cat image.bin -binary -offset 0x10F00 -o ";
  ASSERT_EQ(std::system(("cd " + dir + " && " + srec + "image.hex -intel && " + srec +
                         "image.s28 -motorola -address-length=3")
                            .c_str()),
            0);
  struct Format {
    std::string file, option, offset;
  };
  const Format formats[] = {
      {"image.bin", "-b", "10F00"}, {"image.hex", "-h", "0"}, {"image.s28", "-s", "0"}};
  // LPTn takes parport(n - 1) from the scan; the named list puts them in the other order.
  const std::string named = "parport2,parport1,parport0";
  for (const Format& format : formats) {
    for (bool verify : {false, true}) {
      for (int lpt = 1; lpt <= 3; ++lpt) {
        for (bool scan : {true, false}) {
          SetUp();
          for (int n = 0; n < StandInPortCount; ++n) {
            std::filesystem::remove(StandInCountsPath(dir, n));
          }
          int port = scan ? lpt - 1 : 3 - lpt;
          std::string choice = {'-', static_cast<char>('0' + lpt)};
          SCOPED_TRACE(format.file + (verify ? " -v " : " ") + choice +
                       (scan ? " scan" : " named"));
          std::vector<std::string> args = {format.file, format.option, format.offset, choice};
          if (verify) args.push_back("-v");
          Outcome o = Run(args, scan ? "" : named);
          EXPECT_EQ(o.code, 0);
          EXPECT_EQ(o.err, "");
          std::vector<uint8_t> expected = pattern;
          std::copy(image.begin(), image.end(), expected.begin() + At);
          EXPECT_TRUE(Memory(port) == expected);
          StandInCounts c = Counts(port);
          uint64_t n = image.size();
          EXPECT_EQ(c.dataWrites + c.controlWrites,
                    n * (WritesPerByteWritten + (verify ? WritesPerByteRead : 0)));
          EXPECT_EQ(c.statusReads, verify ? n * ReadsPerByteRead : 0);
          EXPECT_EQ(c.dataReads + c.controlReads + c.unclaimedAccesses, 0u);
          ExpectGivenBack(c);
          for (int other = 0; other < StandInPortCount; ++other) {
            if (other == port) continue;
            EXPECT_TRUE(Memory(other) == pattern);
            EXPECT_EQ(Counts(other).opens, 0u);
          }
        }
      }
    }
  }
}

TEST_F(RealPorts, ARefusedClaimIsOneLineOnStderrBeforeAnyByteMoves) {
  files.WriteFile("image.bin", RandomBytes(100, 4));
  struct Case {
    std::string fault, reason;
  };
  const Case cases[] = {{"parport0:claim=EBUSY", "it is busy or cannot be opened"},
                        {"parport0:open=EACCES", "no permission"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    std::filesystem::remove(StandInCountsPath(dir, 0));
    Outcome o = Run({"image.bin"}, "", c.fault);
    EXPECT_NE(o.code, 0);
    EXPECT_EQ(o.err.rfind("kavlo: cannot claim the printer port /dev/parport0: " + c.reason, 0), 0u)
        << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    EXPECT_EQ(o.out.find("Loading"), std::string::npos);
    StandInCounts counts = Counts(0);
    EXPECT_EQ(counts.dataWrites + counts.controlWrites + counts.statusReads, 0u);
    EXPECT_EQ(counts.claimed, 0u);
    EXPECT_TRUE(Memory(0) == pattern);
  }
}

TEST_F(RealPorts, AFailedReadEndsTheLoadWithTheReasonAndGivesThePortBack) {
  files.WriteFile("image.bin", RandomBytes(100, 5));
  Outcome o = Run({"image.bin", "-v"}, "parport0", "parport0:read=20");
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("kavlo: reading the printer port /dev/parport0 failed\n"),
            std::string::npos);
  ExpectGivenBack(Counts(0));
}

TEST_F(RealPorts, EveryEndingSignalGivesThePortBack) {
  files.WriteFile("image.bin", RandomBytes(100, 6));
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove(StandInCountsPath(dir, 0));
    // The command line, held in the middle of a verifying load.
    PtySession load({"image.bin", "-v"}, Env("parport0", "parport0:hang=3"));
    ASSERT_TRUE(WaitUntilBlockedIn(load.Process(), {SYS_pause}));  // in the third status read
    EXPECT_EQ(Counts(0).statusReads, 3u);
    load.Signal(signal);
    EXPECT_EQ(load.WaitForExit(), 128 + signal);
    ExpectGivenBack(Counts(0));
  }
  // The same load from a script, its output to a file: the program still dies of the signal, as
  // make and the shell expect.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove(StandInCountsPath(dir, 0));
    pid_t load = StartKavlo({"image.bin", "-v"}, Env("parport0", "parport0:hang=3"), dir);
    ASSERT_TRUE(WaitUntilBlockedIn(load, {SYS_pause}));
    EXPECT_EQ(Counts(0).statusReads, 3u);
    kill(load, signal);
    EXPECT_EQ(WaitForKavlo(load), 128 + signal);
    ExpectGivenBack(Counts(0));
  }
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove(StandInCountsPath(dir, 0));
    PtySession menu({}, Env("parport0"));
    ASSERT_TRUE(menu.WaitForText(3, "Help"));
    menu.Signal(signal);
    menu.WaitForExit();
    ExpectGivenBack(Counts(0), 0);
  }
}

const char* const Right = "\x1b[C";
const char* const Left = "\x1b[D";
const char* const Down = "\x1b[B";
const char* const Up = "\x1b[A";

TEST_F(RealPorts, TheMenuProgramViewsEditsFillsAndSavesOnARealPort) {
  PtySession session({}, Env("parport1"));
  ASSERT_TRUE(session.WaitForText(7, DumpRow(pattern, 0)));
  session.Send(std::string(Right) + Right + "\r");  // Edit
  ASSERT_TRUE(session.WaitForText(24, "Alt-A : Go to address"));
  session.Send("C0FFEE");
  ASSERT_TRUE(session.WaitForText(7, " 0000 C0 FF EE"));
  session.Send("\x1b");
  ASSERT_TRUE(session.WaitForTextGone(24, "Alt-A"));  // the editor has ended
  session.Send(std::string(Left) + "\r");             // File
  session.Send(std::string(Down) + Down + "\r");      // Fill
  ASSERT_TRUE(session.WaitForText(10, "Start Address :"));
  session.Send("2000\r20FF\r5A\r\x1b");  // the dialog asks for the next range: Esc
  ASSERT_TRUE(session.WaitForTextGone(9, "FILL"));
  session.Send(std::string(Up) + "\r");  // Save
  ASSERT_TRUE(session.WaitForText(10, " Start Address :"));
  session.Send("1000\r1257\rsaved.bin\r");
  ASSERT_TRUE(session.WaitForTextGone(9, "SAVE to FILE"));  // written and closed
  session.Send("\x1b");
  ASSERT_TRUE(session.WaitForText(7, " 2000 5A 5A"));
  session.Send(std::string(Right) + Right + Right + "\r");  // Quit
  EXPECT_EQ(session.WaitForExit(), 0);
  std::vector<uint8_t> expected = pattern;
  expected[0] = 0xC0;
  expected[1] = 0xFF;
  expected[2] = 0xEE;
  std::fill(expected.begin() + 0x2000, expected.begin() + 0x2100, 0x5A);
  EXPECT_TRUE(Memory(1) == expected);
  EXPECT_TRUE(TestWorld::ReadFile(dir + "/saved.bin") ==
              std::vector<uint8_t>(pattern.begin() + 0x1000, pattern.begin() + 0x1258));
  ExpectGivenBack(Counts(1), 0);
  EXPECT_EQ(Counts(0).opens, 0u);
  EXPECT_TRUE(Memory(0) == pattern);
}

TEST_F(RealPorts, TheMenuProgramTellsARefusedClaimAndGoesOnWithThePortAbsent) {
  PtySession session({}, Env("parport0,parport1", "parport0:claim=EBUSY"));
  ASSERT_TRUE(session.WaitForText(11, " Strike any key..."));
  EXPECT_NE(session.Row(10).find("/dev/parport0 is busy or cannot be opened"), std::string::npos);
  session.Send(" ");
  std::vector<uint8_t> absent(16, 0xFF);
  ASSERT_TRUE(session.WaitForText(7, DumpRow(absent, 0)));
  session.Send(std::string(Right) + Right + "\r");  // Edit: told once per choice, no message
  ASSERT_TRUE(session.WaitForText(24, "Alt-A : Go to address"));
  session.Send("12\x1b");
  ASSERT_TRUE(session.WaitForTextGone(24, "Alt-A"));
  session.Send(std::string(Right) + "\r\r");  // Option, Port: LPT2 is parport1
  ASSERT_TRUE(session.WaitForText(6, " Port     LPT2 "));
  session.Send("\x1b");
  ASSERT_TRUE(session.WaitForTextGone(6, "Port"));
  session.Send(std::string(Left) + "\r");  // Edit
  ASSERT_TRUE(session.WaitForText(7, DumpRow(pattern, 0)));
  session.Send("77\x1b");
  ASSERT_TRUE(session.WaitForTextGone(24, "Alt-A"));
  // Chosen again, LPT1 is tried again: the next command that moves bytes tells the refusal.
  session.Send(std::string(Right) + "\r\r");  // Option, Port: back to LPT1
  ASSERT_TRUE(session.WaitForText(6, " Port     LPT1 "));
  session.Send("\x1b");
  ASSERT_TRUE(session.WaitForTextGone(6, "Port"));
  session.Send(std::string(Left) + Left + "\r");  // File
  ASSERT_TRUE(session.WaitForText(11, " Strike any key..."));
  session.Send(" ");
  ASSERT_TRUE(session.WaitForText(24, " : Load file"));  // the File menu opens after it
  session.Send("\x1b");
  ASSERT_TRUE(session.WaitForTextGone(24, " : Load file"));
  session.Send(std::string(Left) + Left + "\r");  // Quit
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(Memory(0) == pattern);
  StandInCounts refused = Counts(0);
  EXPECT_EQ(refused.claims, 2u);
  EXPECT_EQ(refused.dataWrites + refused.controlWrites + refused.statusReads, 0u);
  std::vector<uint8_t> expected = pattern;
  expected[0] = 0x77;
  EXPECT_TRUE(Memory(1) == expected);
  ExpectGivenBack(Counts(1), 0);
}

// The refusal's box has its title on its frame, also when the editor meets the refusal: another
// program claims the port while the editor is open.
TEST_F(RealPorts, TheRefusalBoxHasItsTitleOnItsFrame) {
  struct Case {
    const char* where;
    std::string faults;
    bool inEditor;
  };
  for (const Case& c : {Case{"start", "parport0:claim=EBUSY", false}, Case{"editor", "", true}}) {
    PtySession session({}, Env("parport0", c.faults));
    if (c.inEditor) {
      ASSERT_TRUE(session.WaitForText(7, DumpRow(pattern, 0))) << c.where;
      session.Send(std::string(Right) + Right + "\r");  // Edit
      ASSERT_TRUE(session.WaitForText(24, "Alt-A : Go to address")) << c.where;
      std::ofstream(StandInHeldPath(dir, 0)).put(0);  // another program claims the port
      session.Send("12");
    }
    ASSERT_TRUE(session.WaitForText(11, " Strike any key...")) << c.where;
    auto mismatch = [&] {
      return DialogBoxMismatch(session, U" PRINTER PORT ",
                               U" /dev/parport0 is busy or cannot be opened",
                               U" Strike any key...");
    };
    session.WaitFor([&] { return mismatch().empty(); });  // the box may come in pieces
    EXPECT_EQ(mismatch(), "") << c.where;
  }
}

TEST_F(RealPorts, AWatchReloadCallsThePortForTheChangedBytesOnly) {
  std::vector<uint8_t> image = RandomBytes(1000, 7);
  std::string path = files.WriteFile("image.bin", image);
  std::vector<std::string> env = Env("parport0");
  env.emplace_back("KAVLO_WATCH_SETTLE=0");  // the change is renamed into place: reloaded at once
  PtySession session({path, "-v", "--watch"}, env);
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching"));
  StandInCounts first = Counts(0);
  constexpr uint64_t PerByte = WritesPerByteWritten + WritesPerByteRead;
  EXPECT_EQ(first.dataWrites + first.controlWrites, 1000 * PerByte);
  for (size_t i = 500; i < 510; ++i) image[i] = static_cast<uint8_t>(~image[i]);
  files.ReplaceFile("image.bin", image);
  ASSERT_TRUE(session.WaitForTextOnAnyRow("  Complete: 10 bytes written, 990 unchanged, "));
  StandInCounts reload = Counts(0);
  EXPECT_EQ(reload.dataWrites + reload.controlWrites - first.dataWrites - first.controlWrites,
            10 * PerByte);
  EXPECT_EQ(reload.statusReads - first.statusReads, 10 * ReadsPerByteRead);
  session.Signal(SIGINT);
  EXPECT_EQ(session.WaitForExit(), 0);
  ExpectGivenBack(Counts(0), 2);
  std::vector<uint8_t> expected = pattern;
  std::copy(image.begin(), image.end(), expected.begin());
  EXPECT_TRUE(Memory(0) == expected);
}

// After two claims, the first load's and a reload's, an ending signal still gives the port back
// once and ends the program by that signal.
TEST_F(RealPorts, AnEndingSignalAfterAReloadGivesThePortBack) {
  std::vector<uint8_t> image = RandomBytes(100, 8);
  std::string path = files.WriteFile("image.bin", image);
  std::vector<std::string> env = Env("parport0");
  env.emplace_back("KAVLO_WATCH_SETTLE=0");
  PtySession session({path, "--watch"}, env);
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching"));
  image[0] = static_cast<uint8_t>(~image[0]);
  files.ReplaceFile("image.bin", image);
  ASSERT_TRUE(session.WaitForTextOnAnyRow("  Complete: 1 byte written, 99 unchanged, "));
  session.Signal(SIGTERM);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  ExpectGivenBack(Counts(0), 2);
}

}  // namespace
}  // namespace kavlo::test
