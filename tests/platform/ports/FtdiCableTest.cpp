// The FTDI cable through the real kavlo binary, with the libftdi1 stand-in preloaded: adapters
// whose pins carry the emulator, whose memory, counts and virtual clock the test reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FtdiStandIn.h"
#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

constexpr uint64_t StatesPerWrite = 148, StatesPerRead = 178;

struct FtdiCable : ::testing::Test {
  TestWorld files{0};
  std::string dir = files.dir.string();
  std::vector<uint8_t> pattern = RandomBytes(0x20000, 31);

  void SetUp() override { files.WriteFile("ftdi0.bin", pattern); }
  std::vector<uint8_t> Memory(int n = 0) { return TestWorld::ReadFile(FtdiMemoryPath(dir, n)); }
  FtdiStandInCounts Counts(int n = 0) {
    FtdiStandInCounts counts;
    std::ifstream(FtdiCountsPath(dir, n), std::ios::binary)
        .read(reinterpret_cast<char*>(&counts), sizeof counts);
    return counts;
  }
  // The counts start again, and the pins with them: high, as a chip's are when it is plugged in.
  void ForgetCounts(int n = 0) { std::filesystem::remove(FtdiCountsPath(dir, n)); }
  std::vector<std::string> Env(const std::string& ports, std::vector<std::string> standIn = {}) {
    std::vector<std::string> env = {
        std::string("LD_PRELOAD=") + KAVLO_FTDI_STANDIN, "STANDIN_DIR=" + dir,
        "ASAN_OPTIONS=verify_asan_link_order=0", "XDG_STATE_HOME=" + dir + "/state",
        // The adapters' serial numbers are the same in every test.
        "KAVLO_RECORD_DIR=" + dir + "/records", "KAVLO_PORTS=" + ports, "STANDIN_FTDI_ADAPTERS",
        "STANDIN_FTDI_FAULTS", "STANDIN_FTDI_ROUNDTRIP_NS"};
    env.insert(env.end(), standIn.begin(), standIn.end());
    return env;
  }
  Outcome Run(const std::vector<std::string>& args, const std::string& ports = "ftdi",
              const std::vector<std::string>& standIn = {}) {
    return RunKavlo(args, Env(ports, standIn), dir);
  }
  // No state changed a data line with a control line, the chip took every byte, and the adapter
  // was given back.
  static void ExpectClean(const FtdiStandInCounts& c) {
    EXPECT_EQ(c.dataWithControl, 0u);
    EXPECT_EQ(c.refusedWrites, 0u);
    EXPECT_EQ(c.open, 0u);
    EXPECT_EQ(c.closes, c.opens);
  }
};

TEST_F(FtdiCable, LoadVerifyCompareAndSaveMoveTheBytesInLongRuns) {
  std::vector<uint8_t> image = RandomBytes(6000, 32);
  files.WriteFile("image.bin", image);
  constexpr uint32_t At = 0x1E000;  // across the top bank's start
  struct Case {
    std::vector<std::string> args;
    uint64_t writes, reads;  // bytes written, bytes read
  };
  const Case cases[] = {{{"image.bin", "1E000"}, 6000, 0},
                        {{"image.bin", "1E000", "-v"}, 6000, 6000},
                        {{"image.bin", "1E000", "--compare"}, 0, 6000},
                        {{"saved.bin", "--save", "1E000", "1F76F"}, 0, 6000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    ForgetCounts();
    Outcome o = Run(c.args);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    FtdiStandInCounts counts = Counts();
    // The pins start high, with the write strobe on: the first state puts the control lines to
    // idle alone, before the first data line moves.
    EXPECT_EQ(counts.states, 1 + c.writes * StatesPerWrite + c.reads * StatesPerRead);
    EXPECT_EQ(counts.bytesRead, counts.states);
    EXPECT_EQ(counts.mode, 4u);          // synchronous bit-bang
    EXPECT_EQ(counts.latencyTimer, 1u);  // a short read ends after 1 ms, not the chip's 16
    EXPECT_EQ(counts.directionMask, 0x3Fu);
    EXPECT_EQ(counts.statePs, 1000000u);
    // A round trip for each run of the queue and for each request of the set-up, never one a
    // byte.
    EXPECT_LT(counts.roundTrips, 40u);
    EXPECT_EQ(counts.opens, 1u);
    ExpectClean(counts);
  }
  std::vector<uint8_t> expected = pattern;
  std::copy(image.begin(), image.end(), expected.begin() + At);
  EXPECT_TRUE(Memory() == expected);
  EXPECT_TRUE(TestWorld::ReadFile(dir + "/saved.bin") == image);
}

TEST_F(FtdiCable, EachDeviceStringAndTimeReachesItsAdapterAtItsPace) {
  files.WriteFile("ftdi1.bin", pattern);
  std::vector<uint8_t> image = RandomBytes(300, 33);
  files.WriteFile("image.bin", image);
  std::vector<std::string> two = {"STANDIN_FTDI_ADAPTERS=232r,232h;serial=H1"};
  struct Case {
    std::string ports;
    int adapter;
    uint64_t statePs;
  };
  const Case cases[] = {{"ftdi", 0, 1000000},
                        {"ftdi:s:0x0403:0x6014:H1@200ns", 1, 200000},
                        {"ftdi:i:0x0403:0x6001", 0, 1000000},
                        {"ftdi:i:0x0403:0x6014:0@2us", 1, 2000000},
                        {"ftdi:d:1/11", 1, 1000000},
                        {"ftdi:d:001/011", 1, 1000000},  // as lsusb writes them: decimal
                        {"ftdi@500ns", 0, 500000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ports);
    ForgetCounts(0);
    ForgetCounts(1);
    Outcome o = Run({"image.bin"}, c.ports, two);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(Counts(c.adapter).states, 1 + 300 * StatesPerWrite);
    EXPECT_EQ(Counts(c.adapter).statePs, c.statePs);
    EXPECT_EQ(Counts(1 - c.adapter).states, 0u);
    ExpectClean(Counts(c.adapter));
  }
}

// The record and the lock are the adapter's, known by its serial number: an update after a load
// sends nothing, under any name of the adapter; another adapter is another emulator.
TEST_F(FtdiCable, AnUpdateKnowsWhatTheAdapterHoldsUnderEveryName) {
  std::vector<uint8_t> image = RandomBytes(200, 34);
  files.WriteFile("image.bin", image);
  files.WriteFile("ftdi1.bin", pattern);
  std::vector<std::string> two = {"STANDIN_FTDI_ADAPTERS=232r,232r"};
  ASSERT_EQ(Run({"image.bin"}, "ftdi", two).code, 0);
  for (const char* ports :
       {"ftdi", "ftdi:s:0x0403:0x6001:KV00000", "ftdi:i:0x0403:0x6001:0", "ftdi:d:1/10"}) {
    SCOPED_TRACE(ports);
    ForgetCounts();
    Outcome o = Run({"image.bin", "--update"}, ports, two);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find(" 0 bytes sent, 200 already held"), std::string::npos) << o.out << o.err;
    // The probe's 32 reads go in one run, not a round trip each.
    EXPECT_EQ(Counts().states, 1 + 32 * StatesPerRead);
    EXPECT_LT(Counts().roundTrips, 16u);
  }
  Outcome other = Run({"image.bin", "--update"}, "ftdi:s:0x0403:0x6001:KV00001", two);
  EXPECT_NE(other.out.find(" 200 bytes sent, 0 already held"), std::string::npos) << other.out;
  EXPECT_TRUE(std::equal(image.begin(), image.end(), Memory(1).begin()));
}

// A load through an adapter named by its serial number, index or bus path is kept in that
// adapter's record: the first adapter's record still knows what the first adapter holds.
TEST_F(FtdiCable, ALoadThroughANamedAdapterLeavesTheFirstAdaptersRecordAlone) {
  std::vector<uint8_t> first = RandomBytes(200, 38), second = RandomBytes(200, 39);
  files.WriteFile("first.bin", first);
  files.WriteFile("second.bin", second);
  files.WriteFile("ftdi1.bin", pattern);
  std::vector<std::string> two = {"STANDIN_FTDI_ADAPTERS=232r,232r"};
  for (const char* ports :
       {"ftdi:s:0x0403:0x6001:KV00001", "ftdi:i:0x0403:0x6001:1", "ftdi:d:1/11"}) {
    SCOPED_TRACE(ports);
    std::filesystem::remove_all(dir + "/records");
    ASSERT_EQ(Run({"first.bin"}, "ftdi", two).code, 0);
    Outcome o = Run({"second.bin"}, ports, two);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(std::equal(second.begin(), second.end(), Memory(1).begin()));
    Outcome update = Run({"first.bin", "--update"}, "ftdi:s:0x0403:0x6001:KV00000", two);
    EXPECT_NE(update.out.find(" 0 bytes sent, 200 already held"), std::string::npos)
        << update.out << update.err;
    EXPECT_TRUE(std::equal(first.begin(), first.end(), Memory(0).begin()));
  }
}

// --ports: each adapter with its serial number, description and bus path, and the entry that
// names it; one whose strings cannot be read (no permission) by its bus path.
TEST_F(FtdiCable, ThePortListNamesEachAdapter) {
  Outcome o =
      Run({"--ports"}, "ftdi",
          {"STANDIN_FTDI_ADAPTERS=232h;serial=H1,232r,2232h;serial=D2,232r;pid=6015;serial=X3",
           "STANDIN_FTDI_FAULTS=ftdi1:open=EACCES"});
  EXPECT_EQ(o.code, 0) << o.err;
  EXPECT_EQ(o.out.find("none listed"), std::string::npos) << o.out;
  for (const char* text : {"H1", "Single RS232-HS, d:1/10", "KAVLO_PORTS=ftdi:s:0x0403:0x6014:H1",
                           "(no permission: the udev rule), d:1/11", "KAVLO_PORTS=ftdi:d:1/11",
                           "D2", "Dual RS232-HS, d:1/12", "KAVLO_PORTS=ftdi:s:0x0403:0x6010:D2",
                           "KAVLO_PORTS=ftdi:s:0x0403:0x6015:X3"}) {
    EXPECT_NE(o.out.find(text), std::string::npos) << text << "\n" << o.out;
  }
  EXPECT_LT(o.out.find("d:1/10"), o.out.find("d:1/11"));  // in the order of the bus
  EXPECT_LT(o.out.find("d:1/11"), o.out.find("d:1/12"));
}

TEST_F(FtdiCable, EachFailureIsOneLineThatSaysWhatToDoAndNothingIsWritten) {
  files.WriteFile("image.bin", RandomBytes(100, 35));
  struct Case {
    std::string ports;
    std::vector<std::string> standIn;
    std::string line;
  };
  const Case cases[] = {
      {"ftdi", {"STANDIN_FTDI_ADAPTERS=none"}, "no FTDI adapter ftdi is plugged in (kavlo --ports"},
      {"ftdi:s:0x0403:0x6001:OTHER", {}, "no FTDI adapter ftdi:s:0x0403:0x6001:OTHER is plugged"},
      {"ftdi", {"STANDIN_FTDI_FAULTS=ftdi0:open=EACCES"}, "no permission for the FTDI adapter"},
      {"ftdi", {"STANDIN_FTDI_FAULTS=ftdi0:claim=EBUSY"}, "the FTDI adapter ftdi is busy"},
      // lsusb's ids without 0x would be read as octal (0403) and find no adapter.
      {"ftdi:i:0403:6001", {}, "bad FTDI device 'i:0403:6001' in KAVLO_PORTS"},
      {"ftdi:s:0403:0x6001:KV00000", {}, "bad FTDI device 's:0403:0x6001:KV00000'"},
      {"ftdi:i:0x0403:06001", {}, "bad FTDI device 'i:0x0403:06001'"},
      {"ftdi:d:1/x", {}, "bad FTDI device 'd:1/x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ForgetCounts();
    Outcome o = Run({"image.bin"}, c.ports, c.standIn);
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err.rfind("kavlo: " + c.line, 0), 0u) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    EXPECT_EQ(o.out.find("Loading"), std::string::npos);
    EXPECT_EQ(Counts().states, 0u);
  }
  EXPECT_TRUE(Memory() == pattern);
}

TEST_F(FtdiCable, ACablePulledDuringALoadEndsItWithTheReason) {
  std::vector<uint8_t> image = RandomBytes(4000, 36);
  files.WriteFile("image.bin", image);
  Outcome o = Run({"image.bin"}, "ftdi", {"STANDIN_FTDI_FAULTS=ftdi0:unplug=20"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err.rfind("kavlo: the FTDI adapter ftdi stopped answering (was it unplugged?)", 0),
            0u)
      << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
  // Plugged in again, an update sends what did not reach the emulator: the record took none of
  // the lost writes for held.
  std::filesystem::remove(dir + "/ftdi0.unplugged");
  Outcome update = Run({"image.bin", "--update"});
  EXPECT_EQ(update.code, 0) << update.err;
  EXPECT_TRUE(std::equal(image.begin(), image.end(), Memory().begin()));
}

// A data line that drops out for a moment while byte 2000 is written (a loose wire): -v reads the
// block back after writing it and names the first address that differs; the rest of that block
// went out (a write that lost its frame may land anywhere), and no block after it.
TEST_F(FtdiCable, AVerifyNamesTheFirstByteALooseWireSpoiltAndWritesNoFurtherBlock) {
  std::vector<uint8_t> image = RandomBytes(6000, 37);
  image[2000] = 0x5A;
  files.WriteFile("image.bin", image);
  std::string glitch = std::to_string(1 + 2000 * StatesPerWrite + 10) + "+100";
  Outcome o =
      Run({"image.bin", "0", "-v"}, "ftdi", {"STANDIN_FTDI_FAULTS=ftdi0:stuck=D0@" + glitch});
  EXPECT_NE(o.code, 0);
  EXPECT_NE(o.err.find("kavlo: verify failed at 007D0: wrote 5A, read back "), std::string::npos)
      << o.err;
  std::vector<uint8_t> memory = Memory();
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 2000, memory.begin()));
  EXPECT_NE(memory[2000], 0x5A);
  EXPECT_EQ(Counts().states, 1 + 4096 * (StatesPerWrite + StatesPerRead));
}

TEST_F(FtdiCable, TheMenuProgramShowsAndEditsTheAdaptersEmulator) {
  PtySession session({}, Env("ftdi"));
  ASSERT_TRUE(session.WaitForText(7, DumpRow(pattern, 0)));
  session.Send("\x1b[C\x1b[C\r");  // Edit
  ASSERT_TRUE(session.WaitForText(24, "Alt-A : Go to address"));
  session.Send("C0A5\x1b");
  ASSERT_TRUE(session.WaitForTextGone(24, "Alt-A"));
  std::vector<uint8_t> expected = pattern;
  expected[0] = 0xC0;
  expected[1] = 0xA5;
  ASSERT_TRUE(session.WaitForText(7, DumpRow(expected, 0)));
  session.Send("\x1b[C\x1b[C\r");  // Quit
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(Memory() == expected);
  ExpectClean(Counts());
}

TEST_F(FtdiCable, AWatchAndTheMenuProgramShareTheAdapter) {
  std::vector<uint8_t> image = RandomBytes(500, 37);
  std::string path = files.WriteFile("image.bin", image);
  std::vector<std::string> env = Env("ftdi");
  env.emplace_back("KAVLO_WATCH_SETTLE=0");
  PtySession watch({path, "-v", "--watch"}, env);
  ASSERT_TRUE(watch.WaitForTextOnAnyRow("kavlo: watching"));
  // The menu program edits while the watch waits.
  std::vector<uint8_t> held = pattern;
  std::copy(image.begin(), image.end(), held.begin());
  PtySession menu({}, env);
  ASSERT_TRUE(menu.WaitForText(7, DumpRow(held, 0)));
  menu.Send("\x1b[C\x1b[C\r");  // Edit
  ASSERT_TRUE(menu.WaitForText(24, "Alt-A : Go to address"));
  menu.Send("C0\x1b");
  ASSERT_TRUE(menu.WaitForTextGone(24, "Alt-A"));
  for (size_t i = 100; i < 104; ++i) image[i] = static_cast<uint8_t>(~image[i]);
  files.ReplaceFile("image.bin", image);
  // The menu's edit is in the emulator's record: the reload puts the file's byte back there too.
  ASSERT_TRUE(watch.WaitForTextOnAnyRow("  Complete: 5 bytes written, 495 unchanged"));
  watch.Signal(SIGINT);
  EXPECT_EQ(watch.WaitForExit(), 0);
  menu.Send("\x1b[C\x1b[C\r");  // Quit
  EXPECT_EQ(menu.WaitForExit(), 0);
  std::vector<uint8_t> expected = pattern;
  std::copy(image.begin(), image.end(), expected.begin());
  EXPECT_TRUE(Memory() == expected);
  ExpectClean(Counts());
}

// The menu program claims the adapter before File or Edit opens and gives it back at once:
// another kavlo loads through it while the menu or the editor is open.
TEST_F(FtdiCable, TheMenuProgramGivesTheAdapterBackBeforeACommandOpens) {
  std::vector<uint8_t> image = RandomBytes(100, 40);
  files.WriteFile("image.bin", image);
  PtySession menu({}, Env("ftdi"));
  ASSERT_TRUE(menu.WaitForText(7, DumpRow(pattern, 0)));
  struct Case {
    const char* keys;  // from Help, where the bar starts
    const char* shown;
    const char* back;  // to Help again once the command is left
  };
  const Case cases[] = {{"\x1b[C\r", " : Load file", "\x1b[D"},                        // File
                        {"\x1b[C\x1b[C\r", "Alt-A : Go to address", "\x1b[D\x1b[D"}};  // Edit
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    menu.Send(c.keys);
    ASSERT_TRUE(menu.WaitForText(24, c.shown));
    Outcome o = Run({"image.bin"});
    EXPECT_EQ(o.code, 0) << o.err;
    menu.Send("\x1b");
    ASSERT_TRUE(menu.WaitForTextGone(24, c.shown));
    menu.Send(c.back);
  }
  EXPECT_TRUE(std::equal(image.begin(), image.end(), Memory().begin()));
  menu.Send("\x1b[D\r");  // Quit
  EXPECT_EQ(menu.WaitForExit(), 0);
  ExpectClean(Counts());
}

TEST_F(FtdiCable, TheMenuProgramTellsARefusalAndGoesOnWithThePortAbsent) {
  struct Case {
    std::string fault, message;
  };
  const Case cases[] = {{"ftdi0:claim=EBUSY", " ftdi is busy or cannot be opened"},
                        {"ftdi0:open=EACCES", " No permission for ftdi"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ForgetCounts();
    PtySession session({}, Env("ftdi", {"STANDIN_FTDI_FAULTS=" + c.fault}));
    ASSERT_TRUE(session.WaitForText(11, " Strike any key..."));
    EXPECT_NE(session.Row(10).find(c.message), std::string::npos) << session.Row(10);
    session.Send(" ");
    ASSERT_TRUE(session.WaitForText(7, DumpRow(std::vector<uint8_t>(16, 0xFF), 0)));
    session.Send(std::string("\x1b[D") + "\r");  // Quit
    EXPECT_EQ(session.WaitForExit(), 0);
    EXPECT_TRUE(Memory() == pattern);
    EXPECT_EQ(Counts().states, 0u);
  }
}

}  // namespace
}  // namespace kavlo::test
