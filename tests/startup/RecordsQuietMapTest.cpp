// Through the real binary: a file that is plainly records loads as them without -h or -s, with
// a note; --quiet keeps stdout empty and makes a failure one line on stderr; --map shows where a
// load wrote. Each row checks stdout, stderr, the exit status and the emulator's memory file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

const std::string Hex = ":040000001122334452\r\n:02200000556623\r\n:00000001FF\r\n";
const std::string SRecords = "S00600004B415617\nS1060100010203F2\nS9030000FC\n";
// A file whose name says nothing of what it holds.
const std::string HexNote =
    "kavlo: main.out holds Intel HEX records and is loaded as such; -b loads its text as raw "
    "bytes\n";
// One character of the second record is no hex digit: the content is no longer plainly records.
const std::string DamagedHex = ":040000001122334452\r\n:022000005566X3\r\n:00000001FF\r\n";
const std::string DamagedSRecords = "S1060100010203F2\nS1060200010X03F1\nS9030000FC\n";

using Bytes = std::vector<uint8_t>;
using Placed = std::map<uint32_t, Bytes>;  // bytes by the address they start at

class RecordsQuietMap : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  std::string memA, memB;
  Bytes before = RandomBytes(0x20000, 77);  // so that untouched bytes can be checked
  Bytes image = RandomBytes(0x300, 5);      // fw.bin

  void SetUp() override {
    char pattern[] = "/tmp/kavlo-records-XXXXXX";
    dir = mkdtemp(pattern);
    memA = (dir / "a.mem").string();
    memB = (dir / "b.mem").string();
    Put("fw.bin", image);
    Put("main.ihx", Text(Hex));
    Put("main.out", Text(Hex));
    Put("fw.s19", Text(SRecords));
    Put("notes.txt", Text(Hex + "end\r\n"));
    Put("unended.txt", Text(Hex + "end"));
    Put("rom.hex", Text(":02E00000AABBB9\n:00000001FF\n"));
    Put("damaged.hex", Text(DamagedHex));
    Put("damaged.S19", Text(DamagedSRecords));
    Put("srec.hex", Text(SRecords));
    Put("empty.s28", {});
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  static Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
  void Put(const std::string& name, const Bytes& bytes) {
    std::ofstream((dir / name).string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // A run on a memory file that holds the known pattern.
  Outcome Run(const std::vector<std::string>& args, const std::string& memory,
              const std::string& ports = "") {
    Put(std::filesystem::path(memory).filename(), before);
    return RunKavlo(args, {"KAVLO_PORTS=" + (ports.empty() ? "sim:" + memory : ports)},
                    dir.string());
  }
  Bytes Memory(const std::string& path) { return TestWorld::ReadFile(path); }
  Bytes With(const Placed& placed) {
    Bytes expected = before;
    for (const auto& [at, bytes] : placed) std::copy(bytes.begin(), bytes.end(), &expected[at]);
    return expected;
  }
};

const Placed HexBytes = {{0x0, {0x11, 0x22, 0x33, 0x44}}, {0x2000, {0x55, 0x66}}};

// Without -b, -h or -s: the run gives what the same run with the letter gives, and one note
// where the file's name does not say what it holds and it loads as records.
TEST_F(RecordsQuietMap, PlainRecordsLoadAsThemWithANote) {
  struct Case {
    std::vector<std::string> args;
    const char* letter;  // the option the run is the same as
    std::string note;
    int code;
    Placed placed;
  };
  const Bytes notes = Text(Hex + "end\r\n");
  for (const Case& c : {
           Case{{"main.out"}, "-h", HexNote, 0, HexBytes},
           // name and content agree: not a word
           Case{{"main.ihx"}, "-h", "", 0, HexBytes},
           Case{{"fw.s19", "100"}, "-s", "", 0, {{0x200, {1, 2, 3}}}},
           Case{{"main.ihx", "-B"}, "-b", "", 0, {{0, Text(Hex)}}},  // -b keeps the raw load
           Case{{"main.ihx", "-h"}, "-h", "", 0, HexBytes},
           Case{{"notes.txt"}, "-b", "", 0, {{0, notes}}},  // a line that is no record
           // the file's last line counts too, without its line end
           Case{{"unended.txt"}, "-b", "", 0, {{0, Text(Hex + "end")}}},
           // A name that says records loads as them: the damaged line fails as the loader says.
           Case{{"damaged.hex"},
                "-h",
                "kavlo: damaged.hex does not read as records; it is loaded as Intel HEX for its "
                "name, and -b loads it as raw bytes\n",
                255,
                {{0, {0x11, 0x22, 0x33, 0x44}}}},
           Case{{"damaged.S19"},
                "-s",
                "kavlo: damaged.S19 does not read as records; it is loaded as Motorola S-record "
                "for its name, and -b loads it as raw bytes\n",
                255,
                {{0x100, {1, 2, 3}}}},
           Case{{"damaged.hex", "-b"}, "-b", "", 0, {{0, Text(DamagedHex)}}},
           // What a file plainly holds wins over its name.
           Case{{"srec.hex", "100"},
                "-s",
                "kavlo: srec.hex holds Motorola S-records and is loaded as such; -b loads its "
                "text as raw bytes\n",
                0,
                {{0x200, {1, 2, 3}}}},
           Case{{"fw.bin", "100"}, "-b", "", 0, {{0x100, image}}},
           Case{{"main.out", "--compare"}, "-h", HexNote, 1, {}},  // the compare's load too
           // no file, or no byte in it: nothing to say of what it holds
           Case{{"missing.hex"}, "-h", "", 2, {}},
           Case{{"empty.s28"},
                "-s",
                "kavlo: empty.s28 holds no bytes: nothing was written\n",
                1,
                {}},
           // records told so are records for --base too
           Case{{"rom.hex", "--base", "E000"}, "-h", "", 0, {{0, {0xAA, 0xBB}}}},
       }) {
    std::string what = c.args[0] + " " + c.letter;
    Outcome o = Run(c.args, memA);
    std::vector<std::string> given = c.args;
    given.emplace_back(c.letter);
    Outcome same = Run(given, memB);
    EXPECT_EQ(o.err, c.note) << what;
    EXPECT_EQ(same.err, c.note.find(" holds no bytes") != std::string::npos ? c.note : "") << what;
    EXPECT_EQ(o.out, same.out) << what;
    EXPECT_EQ(o.code, c.code) << what;
    EXPECT_EQ(same.code, c.code) << what;
    EXPECT_TRUE(Memory(memA) == With(c.placed)) << what;
  }
  // The outcome is the text loaders' own.
  EXPECT_NE(Run({"main.ihx"}, memA).out.find("\n Loading...  complete       \n"),
            std::string::npos);
}

// Standard input, from a file or a pipe, is read to its end before the load and told by its
// content as a file is; -b keeps the raw load.
TEST_F(RecordsQuietMap, StandardInputIsToldByItsContent) {
  struct Case {
    std::string input;
    std::string args;  // after "kavlo -"
    std::string err;
    Placed placed;
  };
  const std::string Run = "KAVLO_PORTS=sim:" + memA + " " + KavloBinary() + " -";
  for (const Case& c : {
           Case{"main.ihx", "",
                "kavlo: standard input holds Intel HEX records and is loaded as such; -b loads its "
                "text as raw "
                "bytes\n",
                HexBytes},
           Case{"main.ihx", " -h", "", HexBytes},
           Case{"fw.s19",
                " 100",
                "kavlo: standard input holds Motorola S-records and is loaded as such; -b loads "
                "its text as raw "
                "bytes\n",
                {{0x200, {1, 2, 3}}}},
           Case{"main.ihx", " -b", "", {{0, Text(Hex)}}},
           Case{"fw.bin", " 100", "", {{0x100, image}}},
       }) {
    for (bool piped : {false, true}) {
      Put("a.mem", before);
      std::string line =
          piped ? "cat " + c.input + " | " + Run + c.args : Run + c.args + " < " + c.input;
      std::string command = "cd " + dir.string() + " && " + line + " > out.txt 2> err.txt";
      EXPECT_EQ(std::system(command.c_str()), 0) << line;
      EXPECT_TRUE(Memory(memA) == With(c.placed)) << line;
      Bytes err = Memory((dir / "err.txt").string());
      EXPECT_EQ(std::string(err.begin(), err.end()), c.err) << line;
    }
  }
}

TEST_F(RecordsQuietMap, QuietSaysNothingUnlessItFailsAndThenOneLine) {
  Put("bad.hex", Text(":0100100011DE\r\n:0100110022CD\r\n"));
  Bytes held(before.begin(), before.begin() + 4);  // what the emulator holds at 0
  Bytes differs = held;
  differs[1] ^= 0x01;
  differs[3] ^= 0xFF;
  Put("differs.bin", differs);
  Put("held.bin", held);
  struct Case {
    std::vector<std::string> args;
    std::string ports;  // "": the memory file on LPT1
    std::string err;
    int code;
    Placed placed;
  };
  auto hex = [](uint8_t b) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", b);
    return std::string(text);
  };
  for (const Case& c : {
           // first, while no run has written this memory: the emulator's record has nothing to
           // find changed, so no note
           Case{{"fw.bin", "--update"}, "", "", 0, {{0, image}}},
           Case{{"fw.bin", "100"}, "", "", 0, {{0x100, image}}},
           Case{{"main.out"}, "", "", 0, HexBytes},  // no note
           Case{{"missing.bin"}, "", "kavlo: missing.bin: File Not Found\n", 2, {}},
           Case{{"bad.hex", "-h"},
                "",
                "kavlo: bad.hex: Checksum error in line 2\n",
                255,
                {{0x10, {0x11}}}},
           // a failure is one line: no note of the name, none of the record
           Case{{"damaged.hex"},
                "",
                "kavlo: damaged.hex: Checksum error in line 2\n",
                255,
                {{0, {0x11, 0x22, 0x33, 0x44}}}},
           Case{{"damaged.hex", "--update"},
                "absent",
                "kavlo: damaged.hex: Checksum error in line 2\n",
                255,
                {}},
           Case{
               {"fw.bin", "--update", "-v"},
               "absent",
               "kavlo: fw.bin: verify failed at 00000: wrote " + hex(image[0]) + ", read back FF\n",
               255,
               {}},
           Case{
               {"fw.bin", "-v"},
               "absent",
               "kavlo: fw.bin: verify failed at 00000: wrote " + hex(image[0]) + ", read back FF\n",
               255,
               {}},
           // nor a warning
           Case{{"fw.bin", "1FF00"},
                "",
                "",
                0,
                {{0x1FF00, Bytes(image.begin(), image.begin() + 0x100)},
                 {0, Bytes(image.begin() + 0x100, image.end())}}},
           Case{{"fw.bin"},
                "none,sim:" + memB,
                "kavlo: fw.bin: No printer port at LPT1: nothing loaded\n",
                1,
                {}},
           Case{{"held.bin", "--compare"}, "", "", 0, {}},
           Case{{"differs.bin", "--compare"},
                "",
                "kavlo: differs.bin: the emulator differs from the file in 2 bytes; the first at "
                "00001: emulator " +
                    hex(held[1]) + ", file " + hex(differs[1]) + "\n",
                1,
                {}},
           Case{{"saved.hex", "--save", "0", "F"}, "", "", 0, {}},
           Case{{"nodir/saved.bin", "--save", "0", "F"},
                "",
                "kavlo: nodir/saved.bin: Path Not Found\n",
                3,
                {}},
       }) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, "--quiet");
    Outcome o = Run(args, memA, c.ports);
    EXPECT_EQ(o.out, "") << c.args[0];
    EXPECT_EQ(o.err, c.err) << c.args[0];
    EXPECT_EQ(o.code, c.code) << c.args[0];
    EXPECT_TRUE(Memory(memA) == With(c.placed)) << c.args[0];
  }
  Bytes saved = Memory((dir / "saved.hex").string());
  EXPECT_EQ(std::string(saved.begin(), saved.begin() + 1), ":");
}

// The map follows the run's own lines, quiet or not; a save has none.
TEST_F(RecordsQuietMap, TheMapShowsWhereTheLoadWrote) {
  Bytes big = RandomBytes(0x1000, 8);
  Put("big.bin", big);
  auto picture = [](const std::string& columns) {
    return " 00000 " + columns + std::string(64 - columns.size(), '.') + " 1FFFF\n";
  };
  struct Case {
    std::vector<std::string> args;
    std::string map;
    std::string err;
    int code;
    Placed placed;
  };
  for (const Case& c : {
           Case{{"fw.bin", "100"},
                " Written 00100-003FF  768 bytes\n" + picture("+"),
                "",
                0,
                {{0x100, image}}},
           Case{{"big.bin", "0x800"},
                " Written 00800-017FF  4096 bytes\n" + picture(".##"),
                "",
                0,
                {{0x800, big}}},
           Case{{"main.ihx"},
                " Written 00000-00003  4 bytes\n Written 02000-02001  2 bytes\n" + picture("+...+"),
                "",
                0,
                HexBytes},
           Case{{"fw.bin", "100", "--quiet"},
                " Written 00100-003FF  768 bytes\n" + picture("+"),
                "",
                0,
                {{0x100, image}}},
           Case{{"fw.bin", "100", "--compare"},
                " Compared 00100-003FF  768 bytes\n" + picture("+"),
                "",
                1,
                {}},
           Case{{"missing.bin"}, "", "", 2, {}},
       }) {
    std::vector<std::string> args = c.args;
    args.emplace_back("--map");
    Outcome o = Run(args, memA);
    Outcome without = Run(c.args, memB);
    EXPECT_EQ(o.out, without.out + c.map) << c.args[0];
    EXPECT_EQ(o.err, c.err) << c.args[0];
    EXPECT_EQ(o.code, c.code) << c.args[0];
    EXPECT_TRUE(Memory(memA) == With(c.placed)) << c.args[0];
  }
  Outcome save = Run({"out.bin", "--map", "--save", "0", "F"}, memA);
  EXPECT_EQ(save.out, "");
  EXPECT_EQ(save.err, "kavlo: --map shows where a load goes: not with --save\n");
  EXPECT_EQ(save.code, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
}

// A quiet watch: the first load's failure is one line, the reload lines stay, and a file that
// was missing at first is looked at again and loads as the records it turns out to be.
TEST_F(RecordsQuietMap, AQuietWatchKeepsItsReloadLines) {
  Put("a.mem", before);
  std::string path = (dir / "late.txt").string();  // a name that says no format
  PtySession session({path, "--watch", "--quiet"},
                     {"KAVLO_PORTS=sim:" + memA, "KAVLO_WATCH_SETTLE=0"});
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching " + path));
  EXPECT_NE(session.Received().find("kavlo: " + path + ": File Not Found"), std::string::npos);
  Put("late.new", Text(Hex));  // renamed into place whole: reloaded at once
  std::filesystem::rename(dir / "late.new", path);
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Complete: 6 bytes written, 0 unchanged, "));
  EXPECT_EQ(session.Received().find("Intel HEX"), std::string::npos);  // quiet: no note
  EXPECT_EQ(session.Received().find("KAVLOPP"), std::string::npos);    // no banner, no outcome
  EXPECT_EQ(session.Received().find("Loading"), std::string::npos);
  session.Signal(SIGINT);
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(Memory(memA) == With(HexBytes));
}

// Whether the process sleeps in flock(2): it waits for the emulator another process holds.
bool WaitsInTheLock(pid_t process) {
  std::ifstream syscall("/proc/" + std::to_string(process) + "/syscall");
  std::string number;
  syscall >> number;
  return number == std::to_string(SYS_flock);
}

// On a terminal, while a second kavlo holds the emulator: quiet, the load that waits for it and
// then runs long enough for a progress line writes nothing at all; not quiet, it notes the wait
// and draws the line.
TEST_F(RecordsQuietMap, QuietSaysNothingOnATerminalWhileItWaitsAndLoads) {
  Bytes first = RandomBytes(8192, 31), second = RandomBytes(4096, 32);
  Put("first.bin", first);
  Put("second.bin", second);
  const std::vector<std::string> env = {"KAVLO_PORTS=sim:" + memA + "@1us",
                                        "KAVLO_PROGRESS_AFTER=0"};
  for (bool quiet : {true, false}) {
    Put("a.mem", before);
    PtySession holder({(dir / "first.bin").string()}, env);
    ASSERT_TRUE(holder.WaitFor(
        [&] { return holder.Received().find(" of 8192 bytes") != std::string::npos; }));
    holder.Signal(SIGSTOP);  // it holds the emulator part way through its load
    std::vector<std::string> args = {(dir / "second.bin").string()};
    if (quiet) args.push_back("--quiet");
    PtySession waiting(args, env);
    ASSERT_TRUE(waiting.WaitFor([&] { return WaitsInTheLock(waiting.Process()); })) << quiet;
    holder.Signal(SIGCONT);
    EXPECT_EQ(holder.WaitForExit(10000), 0);
    EXPECT_EQ(waiting.WaitForExit(10000), 0);
    const std::string& sent = waiting.Received();
    if (quiet) {
      EXPECT_EQ(sent, "");
    } else {
      EXPECT_NE(sent.find("kavlo: waiting for the emulator: "), std::string::npos) << sent;
      EXPECT_NE(sent.find(" of 4096 bytes"), std::string::npos) << sent;
      EXPECT_NE(sent.find("  Complete"), std::string::npos) << sent;
    }
    EXPECT_TRUE(Memory(memA) ==
                With({{0, second}, {4096, Bytes(first.begin() + 4096, first.end())}}))
        << quiet;
  }
}

// Not quiet, the watch says once what the file it found holds.
TEST_F(RecordsQuietMap, AWatchSaysWhatTheFileItFoundHolds) {
  Put("a.mem", before);
  std::string path = (dir / "late.txt").string();
  PtySession session({path, "--watch"}, {"KAVLO_PORTS=sim:" + memA, "KAVLO_WATCH_SETTLE=0"});
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching " + path));
  Put("late.new", Text(Hex));
  std::filesystem::rename(dir / "late.new", path);
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Complete: 6 bytes written, 0 unchanged, "));
  std::string note = "kavlo: " + path +
                     " holds Intel HEX records and is loaded as such; -b loads its text as raw "
                     "bytes\r\n";
  size_t at = session.Received().find(note);
  EXPECT_NE(at, std::string::npos) << session.Received();
  EXPECT_EQ(session.Received().find(note, at + 1), std::string::npos);  // once
  session.Signal(SIGINT);
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(Memory(memA) == With(HexBytes));
}

}  // namespace
}  // namespace kavlo::test
