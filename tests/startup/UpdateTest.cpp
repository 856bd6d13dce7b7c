// --update and the record through the real binary, on the simulated emulator and on the
// libieee1284 stand-in: only the changed bytes reach the port, a probe sees memory changed behind
// kavlo's back, a load killed at any point leaves the record true and the next update makes memory
// right, and --compare reads only the addresses the file holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PtySession.h"
#include "RecordText.h"
#include "RunKavlo.h"
#include "StandInPorts.h"
#include "TestWorld.h"
#include "link/RecordKeeping.h"
#include "platform/base/Crc32.h"
#include "platform/ports/RecordFile.h"

namespace kavlo::test {
namespace {

constexpr uint64_t WritesPerByteWritten = 148, WritesPerByteRead = 170, ReadsPerByteRead = 8;
constexpr uint64_t Probed = 32;  // addresses the probe reads back when the record knows enough

struct Update : ::testing::Test {
  TestWorld files{0};
  std::string dir = files.dir.string();
  std::string state = dir + "/state";
  std::string memory = dir + "/memory.bin";
  std::string standInMemory = StandInMemoryPath(dir, 0);

  // entry: "sim" for the simulator on memory, "parport0" for the stand-in's port.
  std::vector<std::string> Env(const std::string& entry, const std::string& pace = "") {
    std::string ports = entry == "sim" ? "sim:" + memory + pace : entry;
    return {"KAVLO_PORTS=" + ports,
            "XDG_STATE_HOME=" + state,
            "KAVLO_RECORD_DIR=" + state + "/kavlo",
            std::string("LD_PRELOAD=") + KAVLO_STANDIN,
            "STANDIN_DIR=" + dir,
            "ASAN_OPTIONS=verify_asan_link_order=0"};
  }
  Outcome Run(const std::vector<std::string>& args, const std::string& entry = "sim") {
    return RunKavlo(args, Env(entry), dir);
  }
  std::string MemoryOf(const std::string& entry) const {
    return entry == "sim" ? memory : standInMemory;
  }
  StandInCounts Counts() const {
    StandInCounts counts;
    std::ifstream(StandInCountsPath(dir, 0), std::ios::binary)
        .read(reinterpret_cast<char*>(&counts), sizeof counts);
    return counts;
  }
  static uint64_t Writes(const StandInCounts& c) { return c.dataWrites + c.controlWrites; }

  // The record of the emulator: every address it calls known holds that byte in held, as the
  // record must never be wrong. The count of addresses it knows.
  size_t ExpectRecordTrue(const std::string& entry, const std::vector<uint8_t>& held) {
    std::string identity = entry == "sim" ? MemoryIdentity(memory) : "/dev/parport0";
    RecordFile record;
    EXPECT_EQ(OpenRecordFile(record, state + "/kavlo", identity), "");
    if (record.header != nullptr) ForgetUnsettled(record);  // as the next kavlo finds it
    size_t known = 0, wrong = 0;
    for (uint32_t a = 0; a < RecordAddresses && record.entries != nullptr; ++a) {
      uint16_t e = LoadEntry(record, a);
      if (!IsKnownEntry(e)) continue;
      ++known;
      if (EntryValue(e) != held[a]) ++wrong;
    }
    CloseRecordFile(record);
    EXPECT_EQ(wrong, 0u) << "addresses the record calls known with a byte memory does not hold";
    return known;
  }
};

std::vector<uint8_t> With(std::vector<uint8_t> memory, const std::vector<uint8_t>& image,
                          size_t at = 0) {
  std::copy(image.begin(), image.end(), memory.begin() + static_cast<std::ptrdiff_t>(at));
  return memory;
}

TEST_F(Update, OnlyTheChangedBytesReachThePortAfterTheProbe) {
  std::vector<uint8_t> erased(0x20000, 0xFF), image = RandomBytes(8192, 61);
  files.WriteFile("image.bin", image);
  // No record yet: everything is written, and nothing probed.
  Outcome first = Run({"image.bin", "--update"}, "parport0");
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.out.substr(first.out.size() - 33), " 8192 bytes sent, 0 already held\n");
  EXPECT_EQ(Writes(Counts()), 8192 * WritesPerByteWritten);
  EXPECT_EQ(Counts().statusReads, 0u);
  struct Step {
    size_t changed;
    bool verify;
  };
  for (Step step : {Step{10, false}, Step{3, true}}) {
    SCOPED_TRACE(step.changed);
    for (size_t i = 700; i < 700 + step.changed; ++i) image[i] = static_cast<uint8_t>(~image[i]);
    files.WriteFile("image.bin", image);
    StandInCounts before = Counts();
    std::vector<std::string> args = {"image.bin", "--update"};
    if (step.verify) args.push_back("-v");
    Outcome o = Run(args, "parport0");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_NE(o.out.find("  Complete"), std::string::npos);
    char text[64];
    std::snprintf(text, sizeof text, " %zu bytes sent, %zu already held\n", step.changed,
                  8192 - step.changed);
    std::string counts = text;
    EXPECT_EQ(o.out.substr(o.out.size() - counts.size()), counts);
    uint64_t perByte = WritesPerByteWritten + (step.verify ? WritesPerByteRead : 0);
    EXPECT_EQ(Writes(Counts()) - Writes(before),
              step.changed * perByte + Probed * WritesPerByteRead);
    EXPECT_EQ(Counts().statusReads - before.statusReads,
              ((step.verify ? step.changed : 0) + Probed) * ReadsPerByteRead);
    EXPECT_TRUE(TestWorld::ReadFile(standInMemory) == With(erased, image));
    EXPECT_EQ(ExpectRecordTrue("parport0", TestWorld::ReadFile(standInMemory)), 8192u);
  }
}

// A watch starts from the record: the emulator holds the file already, so only the probe reaches
// the port.
TEST_F(Update, AWatchStartsFromTheRecord) {
  std::vector<uint8_t> image = RandomBytes(4096, 70);
  files.WriteFile("image.bin", image);
  ASSERT_EQ(Run({"image.bin"}, "parport0").code, 0);
  StandInCounts before = Counts();
  PtySession watch({dir + "/image.bin", "--watch"}, Env("parport0"));
  ASSERT_TRUE(watch.WaitForTextOnAnyRow(" 0 bytes sent, 4096 already held"));
  ASSERT_TRUE(watch.WaitForTextOnAnyRow("kavlo: watching "));
  EXPECT_EQ(Writes(Counts()) - Writes(before), Probed * WritesPerByteRead);
  watch.Signal(SIGINT);
  EXPECT_EQ(watch.WaitForExit(), 0);
}

// Memory written by another tool (or lost with the emulator's power) between two runs.
TEST_F(Update, MemoryChangedBehindKavlosBackIsSeenAndLoadedWhole) {
  for (std::string entry : {"sim", "parport0"}) {
    SCOPED_TRACE(entry);
    std::vector<uint8_t> image = RandomBytes(8192, 62);
    files.WriteFile("image.bin", image);
    ASSERT_EQ(Run({"image.bin"}, entry).code, 0);
    std::vector<uint8_t> other = RandomBytes(0x20000, 63);
    files.WriteFile(std::filesystem::path(MemoryOf(entry)).filename().string(), other);
    Outcome o = Run({"image.bin", "--update"}, entry);
    EXPECT_EQ(o.code, 0);
    // A memory file shows it was written; a real port only what the probe reads back.
    EXPECT_EQ(o.err.rfind(entry == "sim" ? "kavlo: the memory file was written since kavlo last "
                                           "wrote it, by a program that keeps no record"
                                         : "kavlo: the emulator no longer holds what kavlo wrote "
                                           "there (at ",
                          0),
              0u)
        << o.err;
    EXPECT_NE(o.err.find(": the record is dropped and the file loaded whole\n"), std::string::npos);
    EXPECT_EQ(o.out.substr(o.out.size() - 33), " 8192 bytes sent, 0 already held\n");
    EXPECT_TRUE(TestWorld::ReadFile(MemoryOf(entry)) == With(other, image));
    EXPECT_EQ(ExpectRecordTrue(entry, TestWorld::ReadFile(MemoryOf(entry))), 8192u);
  }
}

// A load held by the port in the middle of a byte and killed there: the record calls nothing
// known that memory does not hold, and an update then writes what it must.
TEST_F(Update, ALoadKilledPartWayLeavesTheRecordTrue) {
  std::vector<uint8_t> first = RandomBytes(16384, 64), second = RandomBytes(16384, 65);
  files.WriteFile("first.bin", first);
  files.WriteFile("second.bin", second);
  constexpr uint64_t DataWritesPerByte = 48;
  for (uint64_t killAfter : {1, 3000, 9000}) {  // bytes of the second file in memory
    SCOPED_TRACE(killAfter);
    ASSERT_EQ(Run({"first.bin"}, "parport0").code, 0);
    std::vector<std::string> env = Env("parport0");
    // The write of the byte after them, held in its address frame.
    env.push_back("STANDIN_FAULTS=parport0:hangwrite=" +
                  std::to_string(killAfter * DataWritesPerByte + 20));
    pid_t load = StartKavlo({"second.bin"}, env, dir);
    ASSERT_TRUE(WaitUntilBlockedIn(load, {SYS_pause}));
    kill(load, SIGKILL);
    EXPECT_EQ(WaitForKavlo(load), 128 + SIGKILL);
    ExpectRecordTrue("parport0", TestWorld::ReadFile(standInMemory));
    Outcome o = Run({"first.bin", "--update"}, "parport0");
    EXPECT_EQ(o.code, 0);
    std::vector<uint8_t> held = TestWorld::ReadFile(standInMemory);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), held.begin()));
    EXPECT_GE(ExpectRecordTrue("parport0", held), first.size());
  }
}

// A later record over an earlier one: the second write is judged by what the first left, not by
// what the record held before the load.
TEST_F(Update, AByteWrittenTwiceIsJudgedByTheEmulatorAsTheLoadLeftIt) {
  const std::vector<uint8_t> kept = {0x11, 0x22, 0x33, 0x44}, other = {0xAA, 0xBB, 0xCC, 0xDD};
  files.WriteFile("first.hex", IntelHexRecord(0x10, 0, kept) + ":00000001FF\n");
  files.WriteFile("twice.hex",
                  IntelHexRecord(0x10, 0, other) + IntelHexRecord(0x10, 0, kept) + ":00000001FF\n");
  ASSERT_EQ(Run({"first.hex", "-h"}).code, 0);
  Outcome o = Run({"twice.hex", "-h", "--update"});
  EXPECT_EQ(o.code, 0);
  EXPECT_NE(o.out.find(" 8 bytes sent, 0 already held\n"), std::string::npos) << o.out;
  std::vector<uint8_t> held = TestWorld::ReadFile(memory);
  EXPECT_EQ(std::vector<uint8_t>(held.begin() + 0x10, held.begin() + 0x14), kept);
  ExpectRecordTrue("sim", held);
}

// Another tool changed only the bytes other than 00 and FF of an image that is mostly FF and 00:
// the probe looks at those first, and sees it (on a real port, where nothing else tells).
TEST_F(Update, TheProbeLooksFirstAtBytesOtherThan00AndFF) {
  std::vector<uint8_t> image(8192, 0xFF);
  std::fill(image.begin() + 4096, image.end(), 0x00);
  for (size_t i = 100; i < 8192; i += 200) image[i] = static_cast<uint8_t>(i / 200 + 1);
  files.WriteFile("image.bin", image);
  ASSERT_EQ(Run({"image.bin"}, "parport0").code, 0);
  std::vector<uint8_t> changed = TestWorld::ReadFile(standInMemory);
  for (size_t i = 100; i < 8192; i += 200) changed[i] = 0x80;
  files.WriteFile(std::filesystem::path(standInMemory).filename().string(), changed);
  Outcome o = Run({"image.bin", "--update"}, "parport0");
  EXPECT_EQ(o.err.rfind("kavlo: the emulator no longer holds what kavlo wrote there", 0), 0u)
      << o.err;
  std::vector<uint8_t> held = TestWorld::ReadFile(standInMemory);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), held.begin()));
}

// A byte that reads back differently (the write did not reach the memory) stops the load and is
// left unknown; the bytes before it are known.
TEST_F(Update, AByteThatReadsBackDifferentlyIsLeftUnknown) {
  std::vector<uint8_t> image = RandomBytes(100, 69);
  for (uint8_t& b : image) b = b == 0xFF ? 0x5A : b;  // never what the erased memory holds
  files.WriteFile("image.bin", image);
  std::vector<std::string> env = Env("parport0");
  env.push_back("STANDIN_FAULTS=parport0:drop=50");
  Outcome o = RunKavlo({"image.bin", "-v"}, env, dir);
  EXPECT_EQ(o.code, 255);
  EXPECT_EQ(ExpectRecordTrue("parport0", TestWorld::ReadFile(standInMemory)), 49u);
}

// A record file that is no record (another program's bytes under its name) is made anew.
TEST_F(Update, AFileThatIsNoRecordIsMadeAnew) {
  std::vector<uint8_t> image = RandomBytes(256, 72);
  files.WriteFile("image.bin", image);
  ASSERT_EQ(Run({"image.bin"}).code, 0);
  size_t spoilt = 0;
  for (const auto& entry : std::filesystem::directory_iterator(state + "/kavlo")) {
    std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "no record";
    ++spoilt;
  }
  ASSERT_EQ(spoilt, 1u);
  Outcome o = Run({"image.bin", "--update"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out.substr(o.out.size() - 32), " 256 bytes sent, 0 already held\n");
  EXPECT_EQ(ExpectRecordTrue("sim", TestWorld::ReadFile(memory)), 256u);
}

// The menu program's view after a load in another process is ended part way, by Ctrl-C, by
// SIGTERM or by SIGKILL: it shows the bytes the load wrote once the load has gone.
TEST_F(Update, TheMenuProgramShowsALoadEndedPartWay) {
  const std::vector<uint8_t> images[2] = {RandomBytes(4096, 72), RandomBytes(4096, 73)};
  const char* names[2] = {"first.bin", "second.bin"};
  for (int i = 0; i < 2; ++i) files.WriteFile(names[i], images[i]);
  ASSERT_EQ(Run({names[0]}, "parport0").code, 0);
  PtySession menu({}, Env("parport0"));
  ASSERT_TRUE(menu.WaitForText(7, DumpRow(images[0], 0)));
  constexpr uint64_t DataWritesPerByte = 48;
  int shown = 0;
  for (int signal : {SIGINT, SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    std::vector<std::string> env = Env("parport0");
    env.push_back("STANDIN_FAULTS=parport0:hangwrite=" + std::to_string(1000 * DataWritesPerByte));
    shown = 1 - shown;  // a load of the other file, held after 999 bytes
    pid_t load = StartKavlo({names[shown]}, env, dir);
    ASSERT_TRUE(WaitUntilBlockedIn(load, {SYS_pause}));
    kill(load, signal);
    EXPECT_EQ(WaitForKavlo(load), 128 + signal);
    std::vector<uint8_t> held = TestWorld::ReadFile(standInMemory);
    EXPECT_TRUE(std::equal(held.begin(), held.begin() + 16, images[shown].begin()));
    EXPECT_TRUE(menu.WaitForText(7, DumpRow(held, 0))) << menu.Row(7);
  }
}

// A file with 2 KiB at 100 and 2 KiB at 1F000: only those 4 KiB are read back, and the range's
// figures take the gap between them as FF.
TEST_F(Update, CompareReadsOnlyWhatTheFileHolds) {
  std::vector<uint8_t> low = RandomBytes(2048, 66), high = RandomBytes(2048, 67);
  files.WriteFile("low.bin", low);
  files.WriteFile("high.bin", high);
  ASSERT_EQ(std::system(("cd " + dir +
                         " && srec_cat low.bin -binary -offset 0x100 high.bin -binary -offset "
                         "0x1F000 -o both.hex -intel")
                            .c_str()),
            0);
  files.WriteFile(std::filesystem::path(standInMemory).filename().string(),
                  With(With(RandomBytes(0x20000, 68), low, 0x100), high, 0x1F000));
  StandInCounts before = Counts();
  Outcome o = Run({"both.hex", "-h", "--compare"}, "parport0");
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(Counts().statusReads - before.statusReads, 4096 * ReadsPerByteRead);
  std::vector<uint8_t> span =
      With(With(std::vector<uint8_t>(0x1F800 - 0x100, 0xFF), low, 0), high, 0x1F000 - 0x100);
  unsigned sum = 0;
  for (uint8_t b : span) sum += b;
  char figures[80];
  std::snprintf(figures, sizeof figures, " Range 00100-1F7FF  Sum %04X  CRC-32 %08X\n",
                sum & 0xFFFFu, Crc32(span.data(), span.size()));
  EXPECT_NE(o.out.find(" The emulator holds the file\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(figures), std::string::npos) << o.out;
}

// The counts speak of one byte as one, and an emulator that has no record to keep (nothing is
// attached) says so without a reason in brackets.
TEST_F(Update, OneByteAndAnEmulatorWithoutARecord) {
  files.WriteFile("one.bin", std::vector<uint8_t>{0x5A});
  struct Case {
    std::string entry;
    std::string err;
    std::string counts;
  };
  for (const Case& c : {
           Case{"absent", "kavlo: no record of the emulator is kept: the file is loaded whole\n",
                " 1 byte sent, 0 already held\n"},
           Case{"sim", "", " 1 byte sent, 0 already held\n"},
           Case{"sim", "", " 0 bytes sent, 1 already held\n"},
       }) {
    Outcome o = Run({"one.bin", "--update"}, c.entry);
    EXPECT_EQ(o.code, 0) << c.entry;
    EXPECT_EQ(o.err, c.err) << c.entry;
    ASSERT_GE(o.out.size(), c.counts.size()) << c.entry;
    EXPECT_EQ(o.out.substr(o.out.size() - c.counts.size()), c.counts) << c.entry;
  }
  EXPECT_EQ(TestWorld::ReadFile(memory)[0], 0x5A);
}

}  // namespace
}  // namespace kavlo::test
