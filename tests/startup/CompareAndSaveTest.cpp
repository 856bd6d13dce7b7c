// --compare and --save through the real binary on the simulated emulator: what each reports,
// its exit status, and the files and memory it leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"
#include "platform/ports/RecordFile.h"

namespace kavlo::test {
namespace {

class CompareAndSave : public ::testing::Test {
 protected:
  TestWorld files{0};  // only its temporary directory
  std::filesystem::path dir = files.dir;
  std::string memory = (dir / "memory.bin").string();
  std::vector<uint8_t> before = RandomBytes(0x20000, 7);

  void SetUp() override { files.WriteFile("memory.bin", before); }

  Outcome Run(const std::vector<std::string>& args) {
    return RunKavlo(args, {"KAVLO_PORTS=sim:" + memory}, dir.string());
  }
  std::vector<uint8_t> Memory() { return TestWorld::ReadFile(memory); }
  std::vector<uint8_t> File(const std::string& name) {
    return TestWorld::ReadFile((dir / name).string());
  }
  void Shell(const std::string& command) {
    ASSERT_EQ(std::system(("cd " + dir.string() + " && " + command).c_str()), 0) << command;
  }
  // The lines after the banner and the load's progress.
  static std::string Tail(const std::string& out, size_t lines) {
    size_t at = out.size();
    for (size_t i = 0; i <= lines && at > 0; ++i) at = out.rfind('\n', at - 1);
    return out.substr(at + 1);
  }
};

TEST_F(CompareAndSave, CompareAfterALoadAndAfterOneByteChanged) {
  std::vector<uint8_t> image = RandomBytes(0x300, 1);
  files.WriteFile("fw.bin", image);
  files.WriteFile("fw.hex", std::string());
  Shell("objcopy -I binary -O ihex --change-addresses 0x10F00 fw.bin fw.hex");
  for (const std::vector<std::string>& load :
       {std::vector<std::string>{"fw.bin", "10F00"}, std::vector<std::string>{"fw.hex", "-h"}}) {
    files.WriteFile("memory.bin", before);
    EXPECT_EQ(Run(load).code, 0);
    std::vector<uint8_t> loaded = Memory();
    std::vector<std::string> compare = load;
    compare.push_back("--compare");
    Outcome o = Run(compare);
    EXPECT_EQ(o.code, 0) << load[0];
    EXPECT_EQ(Tail(o.out, 2).substr(0, 53),
              " The emulator holds the file\n Range 10F00-111FF  Sum ")
        << o.out;
    loaded[0x11000] ^= 0x0F;  // one byte changed behind kavlo's back
    files.WriteFile("memory.bin", loaded);
    o = Run(compare);
    EXPECT_EQ(o.code, 1) << load[0];
    std::string hexFile = "  file " + std::string(1, "0123456789ABCDEF"[image[0x100] >> 4]) +
                          "0123456789ABCDEF"[image[0x100] & 15];
    EXPECT_NE(o.out.find(" The emulator differs from the file in 1 byte\n"), std::string::npos);
    EXPECT_NE(o.out.find("   11000  emulator "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(hexFile + "\n"), std::string::npos) << o.out;
    EXPECT_EQ(Memory(), loaded);  // a compare writes nothing
  }
}

TEST_F(CompareAndSave, CompareTakesTheLoadMethodAndOffsetAndCountsEveryDifference) {
  std::vector<uint8_t> image = RandomBytes(64, 2);
  files.WriteFile("fw.bin", image);
  for (const char* method : {"-e", "-o"}) {
    files.WriteFile("memory.bin", before);
    ASSERT_EQ(Run({"fw.bin", method, "1FFF0"}).code, 0);
    EXPECT_EQ(Run({"fw.bin", "1FFF0", method, "--compare"}).code, 0) << method;
    EXPECT_EQ(Run({"fw.bin", "1FFF0", "--compare"}).code, 1) << method;  // all bytes: not held
  }
  files.WriteFile("memory.bin", before);
  Outcome o = Run({"fw.bin", "--compare", "100"});
  size_t differing = 0;
  for (size_t i = 0; i < image.size(); ++i) differing += before[0x100 + i] != image[i];
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("differs from the file in " + std::to_string(differing) + " bytes\n"),
            std::string::npos);
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n') - 12, 8);  // the first eight shown
  EXPECT_EQ(Memory(), before);
  o = Run({"missing.hex", "-h", "--compare"});
  EXPECT_EQ(o.code, 2);
  files.WriteFile("bad.hex", std::string(":0100100011DF\r\n"));
  EXPECT_EQ(Run({"bad.hex", "-h", "--compare"}).code, 255);
  EXPECT_EQ(Run({"bad.hex", "-h", "--compare", "--ignore-checksums"}).code, 1);
}

TEST_F(CompareAndSave, SavedFilesLoadBackInEveryToolByteForByte) {
  struct Case {
    const char* option;
    const char* start;
    const char* end;
    std::string readBack;  // to back.bin, from address 0
    const char* mustContain;
    size_t records;  // lines in the file; none in a binary one
  };
  // Records of 16 bytes, a header (S0) first in S-records, one end record last.
  std::vector<Case> cases = {
      {"-b", "0", "1FFFF", "cp saved back.bin", "", 0},
      {"-b", "1FFFF", "1FFFF", "cp saved back.bin", "", 0},  // one byte: START may equal END
      {"-h", "100", "FFFF", "objcopy -I ihex -O binary saved back.bin", ":00000001FF", 4080 + 1},
      {"-h", "FF00", "1FFFF", "srec_cat saved -intel -o back.bin -binary", ":020000040001F9",
       16 + 1 + 4096 + 1},
      // the record that reaches the 64 KiB edge stops there
      {"-h", "FFF8", "10017", "srec_cat saved -intel -o back.bin -binary", ":08FFF800",
       1 + 1 + 2 + 1},
      {"-s", "0", "3FF", "srec_cat saved -motorola -o back.bin -binary", "S9030000FC", 1 + 64 + 1},
      {"-s", "FFF0", "10100", "objcopy -I srec -O binary saved back.bin", "S804000000FB",
       1 + 18 + 1},
      // one byte past 64 KiB takes the longer addresses
      {"-s", "FFF0", "10000", "srec_cat saved -motorola -o back.bin -binary", "S205010000",
       1 + 2 + 1},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "back.bin");
    files.WriteFile("memory.bin", before);
    Outcome o = Run({"saved", "--save", c.start, c.end, c.option});
    ASSERT_EQ(o.code, 0) << c.option << c.start << o.err;
    auto start = static_cast<uint32_t>(std::stoul(c.start, nullptr, 16));
    auto end = static_cast<uint32_t>(std::stoul(c.end, nullptr, 16));
    std::vector<uint8_t> saved = File("saved");
    std::string text(saved.begin(), saved.end());
    ASSERT_NE(text.find(c.mustContain), std::string::npos) << c.option << c.start;
    if (c.records != 0) {
      size_t lines = 0;
      for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
        ++lines;
      }
      EXPECT_EQ(lines, c.records) << c.option << c.start;
    }
    Shell(c.readBack + " 2>/dev/null");
    std::vector<uint8_t> back = File("back.bin");
    // objcopy's binary starts at the first byte saved, srec_cat's at address 0.
    uint32_t base = c.readBack.rfind("srec_cat", 0) == 0 ? 0 : start;
    ASSERT_EQ(back.size(), end + 1 - base) << c.option << c.start;
    EXPECT_TRUE(
        std::equal(before.begin() + start, before.begin() + end + 1, back.begin() + (start - base)))
        << c.option << c.start;
    // And kavlo loads it back to the same bytes.
    std::vector<uint8_t> blank(0x20000, 0xFF);
    files.WriteFile("memory.bin", blank);
    EXPECT_EQ(Run({"saved", c.option, c.option[1] == 'b' ? c.start : "0", "-v"}).code, 0);
    std::vector<uint8_t> expected = blank;
    std::copy(before.begin() + start, before.begin() + end + 1, expected.begin() + start);
    EXPECT_TRUE(Memory() == expected) << c.option << c.start;
  }
}

TEST_F(CompareAndSave, TheOutcomeNamesTheRangeItsSumAndCrc) {
  std::vector<uint8_t> digits = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  std::copy(digits.begin(), digits.end(), before.begin() + 0x1FFF7);
  files.WriteFile("memory.bin", before);
  Outcome o;
  for (const auto& [start, end] : {std::pair{"1fff7", "FFFFF"}, std::pair{"0x1fff7", "0XFFFFF"}}) {
    std::filesystem::remove(dir / "nine");
    o = Run({"nine", "--save", start, end});  // END lowered to 1FFFF
    EXPECT_EQ(o.code, 0) << start;
    EXPECT_EQ(Tail(o.out, 2),
              " Saved as raw binary to nine\n Range 1FFF7-1FFFF  Sum 01DD  CRC-32 CBF43926\n");
    EXPECT_EQ(File("nine"), digits);
  }
  struct stat info {};
  stat((dir / "nine").c_str(), &info);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);  // a new file as any other program makes it
  files.WriteFile("nine", digits);
  o = Run({"nine", "1FFF7", "--compare"});
  EXPECT_EQ(Tail(o.out, 2),
            " The emulator holds the file\n Range 1FFF7-1FFFF  Sum 01DD  CRC-32 CBF43926\n");
}

TEST_F(CompareAndSave, BadRangesTheMemoryFileAndRecordsAreRefused) {
  files.WriteFile("keep", std::string("kept"));
  std::filesystem::create_symlink(memory, dir / "link.bin");
  // A record of another emulator's, made as kavlo makes one.
  RecordFile made;
  ASSERT_EQ(OpenRecordFile(made, (dir / "records").string(), "another"), "");
  std::string record = made.path;
  CloseRecordFile(made);
  std::vector<uint8_t> recordBefore = TestWorld::ReadFile(record);
  std::filesystem::create_symlink(record, dir / "record.bin");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string Digits =
      "kavlo: --save START END: addresses of one to five hex digits, 0x before them or not\n";
  for (const Case& c : {
           Case{{"keep", "--save", "200", "100"}, "kavlo: --save START END: START above END\n"},
           Case{{"keep", "--save", "20000", "20000"},
                "kavlo: --save START END: START above 1FFFF\n"},
           Case{{"keep", "--save", "", "100"}, Digits},
           Case{{"keep", "--save", "0", "1G"}, Digits},
           Case{{"keep", "--save", "0", "100000"}, Digits},
           Case{{"keep", "--save", "0x", "100"}, Digits},
           Case{{"keep", "--save", "0x0", "0x100000"}, Digits},
           Case{{"keep", "--save", "x0", "100"}, Digits},
           Case{{"keep", "--save", "0"}, "kavlo: missing arguments: --save START END\n"},
           Case{{"memory.bin", "--save", "0", "1"},
                "kavlo: 'memory.bin' is the simulated emulator's memory: not saved\n"},
           Case{{"link.bin", "-h", "--save", "0", "1"},
                "kavlo: 'link.bin' is the simulated emulator's memory: not saved\n"},
           Case{{record, "--save", "0", "1"},
                "kavlo: '" + record + "' is an emulator's record: not saved\n"},
           Case{{"record.bin", "-s", "--save", "0", "1"},
                "kavlo: 'record.bin' is an emulator's record: not saved\n"},
           Case{{"-", "--watch"}, "kavlo: --watch needs a file to watch, not standard input\n"},
       }) {
    Outcome o = Run(c.args);
    EXPECT_EQ(o.code, 2) << c.args[0] << c.args.back();
    EXPECT_EQ(o.err, c.err) << c.args.back();
    EXPECT_EQ(o.out, "");
  }
  EXPECT_EQ(File("keep"), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
  EXPECT_EQ(Memory(), before);
  EXPECT_EQ(TestWorld::ReadFile(record), recordBefore);
}

TEST_F(CompareAndSave, AFileIsReplacedWholeOrNotAtAll) {
  std::filesystem::create_symlink("old.bin", dir / "via-link");
  // The new file has the old one's permissions and sticky bit, never a set-ID bit.
  for (auto [was, is] : {std::pair<mode_t, mode_t>{0640, 0640}, {06755, 0755}, {01644, 01644}}) {
    files.WriteFile("old.bin", std::string("old contents"));
    chmod((dir / "old.bin").c_str(), was);
    ASSERT_EQ(Run({"via-link", "--save", "0", "F"}).code, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "via-link"));  // the link's target replaced
    EXPECT_EQ(File("old.bin"), std::vector<uint8_t>(before.begin(), before.begin() + 16));
    struct stat info {};
    stat((dir / "old.bin").c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, is) << std::oct << was;
  }
  std::filesystem::create_directory(dir / "folder");
  Outcome o = Run({"folder", "--save", "0", "F"});  // a folder is no file to replace
  EXPECT_EQ(o.code, 5);
  EXPECT_EQ(Tail(o.out, 1), " File Access Denied\n");
  o = Run({"nodir/x", "--save", "0", "F"});
  EXPECT_EQ(o.code, 3);
  EXPECT_EQ(Tail(o.out, 1), " Path Not Found\n");
  size_t entries = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir)) entries += entry.exists();
  EXPECT_EQ(entries, 4u);  // memory.bin, old.bin, via-link, folder: no temporary file left
  if (geteuid() != 0) {
    chmod(dir.c_str(), 0500);  // no new file can be made here: the old one stays
    EXPECT_EQ(Run({"old.bin", "--save", "10", "1F"}).code, 5);
    chmod(dir.c_str(), 0700);
    EXPECT_EQ(File("old.bin"), std::vector<uint8_t>(before.begin(), before.begin() + 16));
  }
}

// A file size limit stands in for a full disk: the write stops part way, as it would there.
TEST_F(CompareAndSave, ASaveTheDiskCannotHoldLeavesTheOldFileWhole) {
  const std::string old = "old contents";
  files.WriteFile("old.bin", old);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 16384;
  struct sigaction ignore {
  }, earlier{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &earlier);  // kavlo inherits it: a write past the limit fails
  setrlimit(RLIMIT_FSIZE, &small);
  Outcome o = Run({"old.bin", "--save", "0", "1FFFF"});
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &earlier, nullptr);
  EXPECT_EQ(o.code, 101);
  EXPECT_EQ(Tail(o.out, 1), " Disk Write Error\n");
  EXPECT_EQ(File("old.bin"), std::vector<uint8_t>(old.begin(), old.end()));
  size_t entries = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir)) entries += entry.exists();
  EXPECT_EQ(entries, 2u);  // memory.bin and old.bin: no temporary file left
}

// The memory file of another running kavlo: saved over, it would no longer be that kavlo's.
TEST_F(CompareAndSave, AnotherKavlosMemoryFileIsRefused) {
  std::vector<uint8_t> others = RandomBytes(0x20000, 9);
  files.WriteFile("other.bin", others);
  PtySession other({}, {"KAVLO_PORTS=sim:" + (dir / "other.bin").string()});
  ASSERT_TRUE(other.WaitForText(3, "Help"));  // it runs, and holds its memory file
  Outcome o = Run({"other.bin", "--save", "0", "F"});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "kavlo: 'other.bin' is the simulated emulator's memory: not saved\n");
  EXPECT_EQ(File("other.bin"), others);
}

// "-" is standard input to load or compare and standard output to save; then only the saved
// bytes reach standard output, and the lines that tell of the save go to standard error.
TEST_F(CompareAndSave, DashIsTheStandardStreams) {
  std::vector<uint8_t> image = RandomBytes(0x300, 3);
  files.WriteFile("app.bin", image);
  std::string kavlo = std::string("KAVLO_PORTS=sim:") + memory + " " + KavloBinary();
  Shell(kavlo + " - 100 < app.bin > load.txt");
  std::vector<uint8_t> loaded = before;
  std::copy(image.begin(), image.end(), loaded.begin() + 0x100);
  EXPECT_TRUE(Memory() == loaded);
  // A device as standard input (Run gives /dev/null) is no file to load, as by its name.
  Outcome device = Run({"-", "100"});
  EXPECT_EQ(device.code, 5);
  EXPECT_EQ(Tail(device.out, 2), " File Access Denied\n\n");
  EXPECT_TRUE(Memory() == loaded);
  Shell("cat app.bin | " + kavlo + " - 100 --compare > compare.txt");
  std::vector<uint8_t> compared = File("compare.txt");
  EXPECT_NE(std::string(compared.begin(), compared.end()).find(" The emulator holds the file\n"),
            std::string::npos);
  Shell(kavlo + " - --save 100 3FF > out.bin 2> err.txt");
  EXPECT_EQ(File("out.bin"), image);
  std::vector<uint8_t> told = File("err.txt");
  EXPECT_NE(std::string(told.begin(), told.end()).find(" Saved as raw binary to -\n"),
            std::string::npos);
  Shell(kavlo + " - --save 100 10F -h > out.hex 2>/dev/null");
  EXPECT_EQ(File("out.hex")[0], ':');
  // Standard output onto the memory file itself is refused.
  EXPECT_NE(std::system(
                ("cd " + dir.string() + " && " + kavlo + " - --save 0 F >> memory.bin 2>/dev/null")
                    .c_str()),
            0);
  EXPECT_TRUE(Memory() == loaded);
}

// Standard input that fails to read (a socket whose peer went away with bytes unread: the read
// gets ECONNRESET) ends the load as a read error, not as a write error.
TEST_F(CompareAndSave, AStandardInputThatFailsToReadIsAReadError) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  ASSERT_EQ(write(pair[0], "unread", 6), 6);  // into the peer's queue
  close(pair[1]);
  pid_t kavlo = StartKavlo({"-", "100"}, {"KAVLO_PORTS=sim:" + memory}, dir.string(), pair[0]);
  close(pair[0]);
  EXPECT_EQ(WaitForKavlo(kavlo), 100);
  EXPECT_TRUE(Memory() == before);
}

// A name that stands for one of kavlo's own standard descriptors is written into as "-" is: a
// log that standard output or standard error appends to keeps its lines and its inode.
TEST_F(CompareAndSave, ANameOfAStandardDescriptorIsWrittenIntoNotReplaced) {
  std::string kavlo = std::string("KAVLO_PORTS=sim:") + memory + " " + KavloBinary();
  std::vector<uint8_t> saved(before.begin() + 0x100, before.begin() + 0x110);
  struct Case {
    const char* name;
    const char* redirect;  // the log appended to, the other stream dropped
  };
  for (const Case& c : {Case{"/dev/stdout", ">> build.log 2>/dev/null"},
                        Case{"/dev/fd/1", ">> build.log 2>/dev/null"},
                        Case{"/proc/self/fd/1", ">> build.log 2>/dev/null"},
                        Case{"/proc/thread-self/fd/1", ">> build.log 2>/dev/null"},
                        Case{"/dev/stderr", "2>> build.log >/dev/null"}}) {
    files.WriteFile("build.log", std::string("log 1\nlog 2\n"));
    struct stat was {};
    ASSERT_EQ(stat((dir / "build.log").c_str(), &was), 0);
    Shell(kavlo + " " + c.name + " --save 100 10F " + c.redirect);
    std::vector<uint8_t> expected = {'l', 'o', 'g', ' ', '1', '\n', 'l', 'o', 'g', ' ', '2', '\n'};
    expected.insert(expected.end(), saved.begin(), saved.end());
    EXPECT_EQ(File("build.log"), expected) << c.name;
    struct stat is {};
    ASSERT_EQ(stat((dir / "build.log").c_str(), &is), 0);
    EXPECT_EQ(is.st_ino, was.st_ino) << c.name;
  }
  // Standard input, open for reading only, cannot take them.
  EXPECT_NE(std::system(("cd " + dir.string() + " && " + kavlo +
                         " /dev/stdin --save 0 F < build.log > out.txt")
                            .c_str()),
            0);
  std::vector<uint8_t> out = File("out.txt");
  EXPECT_NE(std::string(out.begin(), out.end()).find(" File Access Denied\n"), std::string::npos);
  EXPECT_TRUE(Memory() == before);
}

TEST_F(CompareAndSave, WithoutAFormatASaveTakesItFromTheName) {
  struct Case {
    std::vector<std::string> args;
    const char* format;  // as the outcome names it
    std::string start;   // of the file
  };
  const std::string raw(before.begin(), before.begin() + 4);
  for (const Case& c :
       {Case{{"fw.hex"}, "Intel HEX", ":"}, Case{{"FW.IHX"}, "Intel HEX", ":"},
        Case{{"fw.ihex"}, "Intel HEX", ":"}, Case{{"fw.s19"}, "Motorola S-record", "S0"},
        Case{{"fw.S28"}, "Motorola S-record", "S0"}, Case{{"fw.s37"}, "Motorola S-record", "S0"},
        Case{{"fw.srec"}, "Motorola S-record", "S0"}, Case{{"fw.mot"}, "Motorola S-record", "S0"},
        Case{{"fw.bin"}, "raw binary", raw}, Case{{"hex"}, "raw binary", raw},
        Case{{".hex"}, "raw binary", raw},
        Case{{"fw.hex", "-b"}, "raw binary", raw},  // an option wins
        Case{{"fw.bin", "-s"}, "Motorola S-record", "S0"}}) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {"--save", "0", "FF"});
    Outcome o = Run(args);
    EXPECT_EQ(o.code, 0) << c.args[0];
    EXPECT_NE(o.out.find(std::string(" Saved as ") + c.format + " to " + c.args[0] + "\n"),
              std::string::npos)
        << o.out;
    std::vector<uint8_t> saved = File(c.args[0]);
    EXPECT_EQ(std::string(saved.begin(), saved.end()).substr(0, c.start.size()), c.start)
        << c.args[0];
    std::filesystem::remove(dir / c.args[0]);
  }
}

// A file's name reaches stdout as its bytes, as it reaches stderr, to a pipe or a terminal: never
// read as characters of code page 437, which the banner's frame is drawn in.
TEST_F(CompareAndSave, TheSavedFileIsNamedByItsBytes) {
  for (const std::string name : {"out \xC3\xBC.s28", "x\xE9.bin"}) {
    std::string told = std::string(" Saved as ") +
                       (name.ends_with(".s28") ? "Motorola S-record" : "raw binary") + " to " +
                       name + "\n";
    Outcome o = Run({name, "--save", "0", "F"});
    EXPECT_EQ(o.code, 0) << name;
    EXPECT_NE(o.out.find("\n\xE2\x95\x94\xE2\x95\x90"), std::string::npos);  // "\n╔═"
    EXPECT_NE(o.out.find(told), std::string::npos) << o.out;
    EXPECT_EQ(File(name).size() > 0, true) << name;
    std::string path = (dir / name).string();  // the session runs in the test's own folder
    PtySession session({path, "--save", "0", "F"}, {"KAVLO_PORTS=sim:" + memory});
    EXPECT_EQ(session.WaitForExit(), 0) << name;
    std::string shown = told.substr(0, told.find(" to ") + 4) + path + "\r";
    EXPECT_NE(session.Received().find(shown), std::string::npos) << session.Received();
  }
}

}  // namespace
}  // namespace kavlo::test
