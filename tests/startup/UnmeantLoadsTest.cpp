// Loads that cannot be what the user meant, through the real binary: each a row with its stdout,
// stderr and exit status exactly, and the emulator's memory file byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <tuple>

#include "Banner.h"
#include "RecordText.h"
#include "RunKavlo.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Placed = std::map<uint32_t, Bytes>;  // bytes by the address they start at

// An Intel HEX record, as a tool chain on DOS ends its lines.
std::string Ihex(uint16_t address, uint8_t type, const Bytes& data) {
  return IntelHexRecord(address, type, data, "\r\n");
}
// An extended linear address record: the upper 16 bits of the addresses after it.
std::string Upper(uint16_t bits) {
  return Ihex(0, 0x04, {static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)});
}
const std::string End = ":00000001FF\r\n";

const std::string BinaryDone = Banner + "\n Loading...  Complete\n\n";
const std::string RecordsDone = Banner + "\n Loading...  complete       \n\n";

class UnmeantLoads : public ::testing::Test {
 public:
  std::filesystem::path dir;
  std::string mem;
  Bytes before = RandomBytes(0x20000, 31);  // so that untouched bytes can be checked

  void SetUp() override {
    char pattern[] = "/tmp/kavlo-unmeant-XXXXXX";
    dir = mkdtemp(pattern);
    mem = (dir / "m.mem").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void Put(const std::string& name, const Bytes& bytes) {
    std::ofstream((dir / name).string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  void PutText(const std::string& name, const std::string& text) {
    Put(name, Bytes(text.begin(), text.end()));
  }
  // A run on a memory file that holds the known pattern.
  Outcome Run(const std::vector<std::string>& args) {
    Put("m.mem", before);
    return RunKavlo(args, {"KAVLO_PORTS=sim:" + mem}, dir.string());
  }
  Bytes Memory() { return TestWorld::ReadFile(mem); }
  Bytes With(const Placed& placed) {
    Bytes expected = before;
    for (const auto& [at, bytes] : placed) {
      for (size_t i = 0; i < bytes.size(); ++i) expected[(at + i) & 0x1FFFF] = bytes[i];
    }
    return expected;
  }
};

struct Case {
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int code;
  Placed placed;  // what the emulator holds besides the pattern
};

void Check(UnmeantLoads& test, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& arg : c.args) what += arg + " ";
    Outcome o = test.Run(c.args);
    EXPECT_EQ(o.out, c.out) << what;
    EXPECT_EQ(o.err, c.err) << what;
    EXPECT_EQ(o.code, c.code) << what;
    EXPECT_TRUE(test.Memory() == test.With(c.placed)) << what;
  }
}

// Records of types 06 to FF are no Intel HEX: the load stops at them as at any line that is no
// record, with what came before written.
TEST_F(UnmeantLoads, IntelHexTypesAbove05AreNoRecords) {
  PutText("t06.hex", ":0100100011DE\r\n:01002006AA2F\r\n:0100300033BC\r\n");
  PutText("tff.hex", ":0100100011DE\r\n:010020FFAA36\r\n");
  PutText("t05.hex", ":0100100011DE\r\n:0400000500001000E7\r\n:00000001FF\r\n");
  const std::string Invalid = Banner + "\n Loading...Invalid file type\n\n";
  Check(*this, {
                   {{"t06.hex", "-h"}, Invalid, "", 255, {{0x10, {0x11}}}},
                   {{"tff.hex", "-h"}, Invalid, "", 255, {{0x10, {0x11}}}},
                   {{"t06.hex", "-h", "--ignore-checksums"}, Invalid, "", 255, {{0x10, {0x11}}}},
                   {{"t05.hex", "-h"}, RecordsDone, "", 0, {{0x10, {0x11}}}},
               });
}

// A save takes the range as the emulator holds it: the options that place a load are refused, and
// nothing is saved.
TEST_F(UnmeantLoads, SaveRefusesAnOffsetAndEvenOrOddBytes) {
  const std::string Refused =
      "kavlo: --save START END writes the range as it stands: no OFFSET, -e or -o with it\n";
  Check(*this, {
                   {{"out.bin", "--save", "0", "F", "100"}, "", Refused, 2, {}},
                   {{"out.bin", "0", "--save", "0", "F"}, "", Refused, 2, {}},
                   {{"out.hex", "-e", "--save", "0", "F"}, "", Refused, 2, {}},
                   {{"out.bin", "--save", "0", "F", "-o"}, "", Refused, 2, {}},
               });
  EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out.hex"));
  EXPECT_EQ(Run({"out.bin", "--save", "0", "F", "-v", "-2", "-1"}).code, 0);  // the others stay
  EXPECT_EQ(TestWorld::ReadFile((dir / "out.bin").string()),
            Bytes(before.begin(), before.begin() + 16));
}

// A file with nothing to write ends as the load does, and then one line and exit status 1: make
// must not build on it.
TEST_F(UnmeantLoads, AFileOfNoBytesIsNoLoad) {
  Put("empty.bin", {});
  PutText("empty.hex", "");
  PutText("end.hex", ":00000001FF\r\n");
  PutText("header.s19", "S00600004844521B\r\nS9030000FC\r\n");
  PutText("blank.hex", "\r\n\r\n");
  Put("one.bin", {0x42});
  auto none = [](const std::string& name) {
    return "kavlo: " + name + " holds no bytes: nothing was written\n";
  };
  Check(*this, {
                   {{"empty.bin"}, BinaryDone, none("empty.bin"), 1, {}},
                   {{"empty.bin", "-v", "100"}, BinaryDone, none("empty.bin"), 1, {}},
                   {{"empty.hex", "-h"}, RecordsDone, none("empty.hex"), 1, {}},
                   {{"end.hex", "-h"}, RecordsDone, none("end.hex"), 1, {}},
                   {{"header.s19", "-s"}, RecordsDone, none("header.s19"), 1, {}},
                   {{"blank.hex", "-h"}, RecordsDone, none("blank.hex"), 1, {}},
                   {{"one.bin", "-o"}, BinaryDone, none("one.bin"), 1, {}},  // its one byte is even
                   {{"empty.bin", "--update"},
                    BinaryDone + " 0 bytes sent, 0 already held\n",
                    none("empty.bin"),
                    1,
                    {}},
                   {{"empty.bin", "--quiet"}, "", none("empty.bin"), 1, {}},
                   {{"one.bin"}, BinaryDone, "", 0, {{0, {0x42}}}},
               });
}

// An image whose bytes, after the wrap past 1FFFF, would land on addresses it writes already does
// not fit: refused before a byte is written, with how much and where. One that wraps without
// that keeps the wrap and its note; a later record over an earlier one at the same address is no
// such thing.
TEST_F(UnmeantLoads, AnImageThatDoesNotFitIsRefusedBeforeAByteIsWritten) {
  Bytes big = RandomBytes(0x20000 + 0x1000, 7), full = RandomBytes(0x20000, 8);
  Bytes pair = RandomBytes(0x40001, 9);
  Put("big.bin", big);
  Put("full.bin", full);
  Put("pair.bin", pair);
  Put("pair2.bin", RandomBytes(0x40002, 10));
  Bytes low = {0x11, 0x22}, high = {0x33, 0x44, 0x55};
  PutText("f0000.hex", Upper(0x000F) + Ihex(0x0000, 0, high) + End);  // lands at 10000
  PutText("collide.hex", Ihex(0x0010, 0, low) + Upper(0x0002) + Ihex(0x000F, 0, high) + End);
  PutText("twice.hex", Ihex(0x0010, 0, low) + Ihex(0x0010, 0, high) + End);
  PutText("s2.s28", "S1040005AA4C\r\nS20C01FFFE0102030405060708D1\r\n");  // S2 at 1FFFE
  // A line from 1FFFF whose last byte alone goes past the top, onto the byte at 0.
  PutText("edge.hex", Ihex(0x0000, 0, {1, 2}) + Upper(0x0001) + Ihex(0xFFFF, 0, {3, 4}) + End);
  // 20..3F, then a run of three lines from 20000 on: its third lands on the first's bytes.
  Bytes sixteen = RandomBytes(16, 11);
  PutText("runs.hex", Ihex(0x0020, 0, sixteen) + Ihex(0x0030, 0, sixteen) + Upper(0x0002) +
                          Ihex(0x0000, 0, sixteen) + Ihex(0x0010, 0, sixteen) +
                          Ihex(0x0020, 0, sixteen) + End);
  auto refused = [](const std::string& what) {
    return "kavlo: " + what + "; nothing was written\n";
  };
  Bytes odd;  // pair.bin's bytes at odd file positions
  for (size_t i = 1; i < pair.size(); i += 2) odd.push_back(pair[i]);
  Bytes rotated(full.begin() + 0x1FF00, full.end());  // full.bin at 100: its last 256 at 0
  rotated.insert(rotated.end(), full.begin(), full.begin() + 0x1FF00);
  std::vector<Case> cases = {
      {{"big.bin"},
       Banner,
       refused("big.bin does not fit: past 1FFFF, 4096 bytes wrap round onto addresses it "
               "writes already, the first at 00000 (file position 20000)"),
       255,
       {}},
      {{"big.bin", "21001", "--update"},
       Banner,
       refused("big.bin does not fit: past 1FFFF, 4096 bytes wrap round onto addresses it "
               "writes already, the first at 01001 (file position 20000)"),
       255,
       {}},
      {{"big.bin", "--quiet"},
       "",
       refused("big.bin does not fit: past 1FFFF, 4096 bytes wrap round onto addresses it "
               "writes already, the first at 00000 (file position 20000)"),
       255,
       {}},
      {{"pair.bin", "-e", "10"},
       Banner,
       refused("pair.bin does not fit: past 1FFFF, 1 byte wraps round onto addresses it writes "
               "already, the first at 00010 (file position 40000)"),
       255,
       {}},
      {{"pair2.bin", "-o", "10"},
       Banner,
       refused("pair2.bin does not fit: past 1FFFF, 1 byte wraps round onto addresses it writes "
               "already, the first at 00010 (file position 40001)"),
       255,
       {}},
      {{"collide.hex", "-h"},
       Banner,
       refused("collide.hex does not fit: past 1FFFF, 2 bytes wrap round onto addresses it "
               "writes already, the first at 00010 (line 3)"),
       255,
       {}},
      {{"edge.hex", "-h"},
       Banner,
       refused("edge.hex does not fit: past 1FFFF, 1 byte wraps round onto addresses it writes "
               "already, the first at 00000 (line 3)"),
       255,
       {}},
      {{"runs.hex", "-h"},
       Banner,
       refused("runs.hex does not fit: past 1FFFF, 16 bytes wrap round onto addresses it "
               "writes already, the first at 00020 (line 6)"),
       255,
       {}},
      {{"s2.s28", "-s"},
       Banner,
       refused("s2.s28 does not fit: past 1FFFF, 1 byte wraps round onto addresses it writes "
               "already, the first at 00005 (line 2)"),
       255,
       {}},
      // a wrap that lays nothing over anything loads, with its note
      {{"full.bin", "100"},
       BinaryDone,
       "kavlo: 256 bytes ran past 1FFFF and wrapped round to 0, the first at 20000\n",
       0,
       {{0, rotated}}},
      {{"f0000.hex", "-h"},
       RecordsDone,
       "kavlo: 3 bytes ran past 1FFFF and wrapped round to 0, the first at F0000\n",
       0,
       {{0x10000, high}}},
      {{"twice.hex", "-h"}, RecordsDone, "", 0, {{0x10, high}}},
      {{"pair.bin", "-o", "10"},
       BinaryDone,
       "kavlo: 16 bytes ran past 1FFFF and wrapped round to 0, the first at 20000\n",
       0,
       {{0x10, odd}}},
  };
  Check(*this, cases);
}

// A record file is read once: the pass that finds it fits gives the load its bytes, so that the
// load writes what was checked, also of a file that its tool chain is writing again meanwhile.
TEST_F(UnmeantLoads, ARecordFileIsReadOnceForItsFitAndItsLoad) {
  if (std::system("strace -o /dev/null true 2>/dev/null") != 0) GTEST_SKIP() << "no strace";
  Bytes data = RandomBytes(0x300, 12);
  std::string hex;
  for (uint16_t at = 0; at < data.size(); at += 16) {
    hex += Ihex(at, 0, Bytes(data.begin() + at, data.begin() + at + 16));
  }
  PutText("fw.hex", hex + End);
  PutText("fw.s19", "S1060100AABBCCC7\r\nS9030000FC\r\n");
  // The format given: a name alone has the file's head read first, to tell what it holds.
  for (const auto& [file, option, placed] :
       std::vector<std::tuple<std::string, std::string, Placed>>{
           {"fw.hex", "-h", {{0, data}}}, {"fw.s19", "-s", {{0x100, {0xAA, 0xBB, 0xCC}}}}}) {
    Put("m.mem", before);
    std::string trace = (dir / "trace.txt").string();
    // A leak check cannot run under a tracer: it is left out there.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string noLeakCheck = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
    Outcome o = RunKavlo({file, option}, {"KAVLO_PORTS=sim:" + mem, "ASAN_OPTIONS=" + noLeakCheck},
                         dir.string(), false,
                         {"/usr/bin/strace", "-f", "-qq", "-e", "trace=openat", "-o", trace});
    EXPECT_EQ(o.code, 0) << file << o.err;
    EXPECT_TRUE(Memory() == With(placed)) << file;
    std::ifstream in(trace);
    int opens = 0;
    for (std::string line; std::getline(in, line);) {
      opens += line.find("\"" + file + "\"") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(opens, 1) << file;
  }
}

// A FIFO is read to its end before the emulator is taken: while it waits for its writer, another
// kavlo loads at once. What it holds decides how it loads, as for a file.
TEST_F(UnmeantLoads, AFifoWaitsForItsWriterWithoutTheEmulator) {
  std::string fifo = (dir / "waitf.hex").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Put("m.mem", before);
  Put("one.bin", {0x42});
  std::vector<std::string> env = {"KAVLO_PORTS=sim:" + mem};
  pid_t waiting = StartKavlo({fifo}, env, dir.string());
  ASSERT_TRUE(WaitUntilBlockedIn(waiting, {SYS_poll, SYS_ppoll}));  // no writer yet
  pid_t other = StartKavlo({"one.bin", "100"}, env, dir.string());
  bool held = WaitUntilBlockedIn(other, {SYS_flock, SYS_fcntl});  // false once it has ended
  if (held) kill(other, SIGKILL);
  EXPECT_FALSE(held) << "the second kavlo waits for the emulator";
  EXPECT_EQ(WaitForKavlo(other), held ? 128 + SIGKILL : 0);
  EXPECT_TRUE(Memory() == With({{0x100, {0x42}}}));
  int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  std::string text = Ihex(0x0010, 0, {1, 2}) + End;
  ASSERT_EQ(write(writer, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(writer);
  EXPECT_EQ(WaitForKavlo(waiting), 0);
  EXPECT_TRUE(Memory() == With({{0x100, {0x42}}, {0x10, {1, 2}}}));
}

TEST_F(UnmeantLoads, AFifoIsToldByItsContentAsAFileIs) {
  struct Row {
    std::string name;
    std::string text;
    Case expected;
  };
  std::string srec = "S1040020AB30\r\n";
  for (const Row& row : {
           Row{"srec.hex", srec,
               Case{{},
                    RecordsDone,
                    "kavlo: srec.hex holds Motorola S-records and is loaded as such; -b loads its "
                    "text as raw bytes\n",
                    0,
                    {{0x20, {0xAB}}}}},
           Row{"records", Ihex(0x30, 0, {7}) + End,
               Case{{},
                    RecordsDone,
                    "kavlo: records holds Intel HEX records and is loaded as such; -b loads its "
                    "text "
                    "as raw bytes\n",
                    0,
                    {{0x30, {7}}}}},
           Row{"raw.hex", "\x01\x02",
               Case{{},
                    Banner + "\n Loading...Invalid file type\n\n",
                    "kavlo: raw.hex does not read as records; it is loaded as Intel HEX for its "
                    "name, "
                    "and -b loads it as raw bytes\n",
                    255,
                    {}}},
       }) {
    std::string fifo = (dir / row.name).string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
      int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // once kavlo opens it
      EXPECT_EQ(write(fd, row.text.data(), row.text.size()), static_cast<ssize_t>(row.text.size()));
      close(fd);
    });
    Outcome o = Run({row.name});
    writer.join();
    EXPECT_EQ(o.out, row.expected.out) << row.name;
    EXPECT_EQ(o.err, row.expected.err) << row.name;
    EXPECT_EQ(o.code, row.expected.code) << row.name;
    EXPECT_TRUE(Memory() == With(row.expected.placed)) << row.name;
  }
}

// --map with --update tells what went out from what the emulator held already; without --update
// every byte is written, and the map says so.
TEST_F(UnmeantLoads, AnUpdatesMapShowsWhatWasSentAndWhatWasHeld) {
  Bytes low = RandomBytes(82, 11), high = RandomBytes(16, 12);
  std::string text = Ihex(0x0200, 0, Bytes(low.begin(), low.begin() + 41)) +
                     Ihex(0x0229, 0, Bytes(low.begin() + 41, low.end())) + Upper(1) +
                     Ihex(0x0000, 0, high) + End;
  PutText("app.hex", text);
  std::vector<std::string> env = {"KAVLO_PORTS=sim:" + mem,
                                  "XDG_STATE_HOME=" + (dir / "state").string()};
  Put("m.mem", before);
  ASSERT_EQ(RunKavlo({"app.hex", "-h"}, env, dir.string()).code, 0);  // known from here on
  low[0] ^= 0xFF;
  low[1] ^= 0x0F;
  PutText("app.hex", Ihex(0x0200, 0, Bytes(low.begin(), low.begin() + 41)) +
                         Ihex(0x0229, 0, Bytes(low.begin() + 41, low.end())) + Upper(1) +
                         Ihex(0x0000, 0, high) + End);
  Outcome o = RunKavlo({"app.hex", "-h", "--update", "--map"}, env, dir.string());
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, RecordsDone + " 2 bytes sent, 96 already held\n" +
                       " Sent 00200-00201  2 bytes\n Held 00202-00251  80 bytes\n"
                       " Held 10000-1000F  16 bytes\n 00000 +" +
                       std::string(31, '.') + "-" + std::string(31, '.') + " 1FFFF\n");
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(Memory() == With({{0x200, low}, {0x10000, high}}));
  o = RunKavlo({"app.hex", "-h", "--map"}, env, dir.string());
  EXPECT_EQ(o.out, RecordsDone +
                       " Written 00200-00251  82 bytes\n Written 10000-1000F  16 bytes\n" +
                       " 00000 +" + std::string(31, '.') + "+" + std::string(31, '.') + " 1FFFF\n");
}

// A stream that holds more than any image is refused once it has been read, nothing written.
TEST_F(UnmeantLoads, AStreamBeyondAnyImageIsRefused) {
  Put("m.mem", before);
  std::string command = "cd " + dir.string() +
                        " && head -c 16777217 /dev/zero | KAVLO_PORTS=sim:" + mem + " " +
                        KavloBinary() + " - 2> err.txt > out.txt";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 255);
  Bytes err = TestWorld::ReadFile((dir / "err.txt").string());
  EXPECT_EQ(
      std::string(err.begin(), err.end()),
      "kavlo: standard input holds more than 16 MiB, more than any image: nothing was written\n");
  EXPECT_TRUE(Memory() == before);
}

}  // namespace
}  // namespace kavlo::test
