// The command-line face through the real binary: stdout exactly, the exit code, and the
// simulated emulator's memory file byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Banner.h"
#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

const std::string Complete = Banner + "\n Loading...  Complete\n\n";

class CommandLine : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  std::string memA, memB;
  std::vector<uint8_t> before;

  void SetUp() override {
    char pattern[] = "/tmp/kavlo-cli-XXXXXX";
    dir = mkdtemp(pattern);
    memA = (dir / "a.bin").string();
    memB = (dir / "b.bin").string();
    before = RandomBytes(0x20000, 99);  // a known pattern, so untouched bytes can be checked
    Put("a.bin", before);
    Put("b.bin", before);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string PutText(const std::string& name, const std::string& text) {
    return Put(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  Outcome Run(std::vector<std::string> args, std::string ports = "") {
    if (ports.empty()) ports = "sim:" + memA + ",sim:" + memB;
    return RunKavlo(args, {"KAVLO_PORTS=" + ports}, dir.string());
  }
  std::vector<uint8_t> Memory(const std::string& path) { return TestWorld::ReadFile(path); }
  // The memory expected after bytes land at an address: the pattern elsewhere.
  std::vector<uint8_t> With(const std::vector<uint8_t>& bytes, uint32_t at) {
    std::vector<uint8_t> expected = before;
    for (size_t i = 0; i < bytes.size(); ++i) expected[(at + i) & 0x1FFFF] = bytes[i];
    return expected;
  }
};

TEST_F(CommandLine, LoadsEveryByteAtTheOffsetAndVerifies) {
  std::vector<uint8_t> image = RandomBytes(1000, 1);
  Put("fw.bin", image);
  Outcome o = Run({"fw.bin", "-v", "1F000"});
  EXPECT_EQ(o.out, Complete);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(Memory(memA), With(image, 0x1F000));
  EXPECT_EQ(Memory(memB), before);
}

TEST_F(CommandLine, EvenBytesAt100OnLpt2) {
  std::vector<uint8_t> image = RandomBytes(1025, 2);
  Put("fw.bin", image);
  std::vector<uint8_t> even;
  for (size_t i = 0; i < image.size(); i += 2) even.push_back(image[i]);
  for (auto args : {std::vector<std::string>{"fw.bin", "-e", "100", "-2", "-v"},
                    std::vector<std::string>{"fw.bin", "-2", "-v", "-e", "100"}}) {
    Put("b.bin", before);
    Outcome o = Run(args);
    EXPECT_EQ(o.out, Complete);
    EXPECT_EQ(Memory(memB), With(even, 0x100));
    EXPECT_EQ(Memory(memA), before);
  }
}

TEST_F(CommandLine, OptionsAndOffsetsInAnyOrderLaterOnesWinning) {
  std::vector<uint8_t> image = {0x10, 0x11, 0x12, 0x13, 0x14};
  Put("f", image);
  struct Case {
    std::vector<std::string> args;
    std::vector<uint8_t> bytes;
    uint32_t at;
  };
  std::vector<Case> cases = {
      {{"f", "-e", "-o"}, {0x11, 0x13}, 0},
      {{"f", "-o", "-e"}, {0x10, 0x12, 0x14}, 0},
      {{"f", "100", "200"}, image, 0x200},
      {{"f", "123456"}, image, 0x12345},  // only the first five characters count
      {{"f", "-?"}, image, 0},            // "?" is no option
      {{"f", "-", "-OX"}, {0x11, 0x13}, 0},
      {{"f", "0x100"}, image, 0x100},
      {{"f", "0X1f000"}, image, 0x1F000},
      {{"f", "0x123456"}, image, 0x12345},  // the 0x is no digit
      {{"f", "-2", "-1"}, image, 0},
  };
  for (const Case& c : cases) {
    Put("a.bin", before);
    Outcome o = Run(c.args);
    EXPECT_EQ(o.out, Complete) << c.args[1];
    EXPECT_EQ(Memory(memA), With(c.bytes, c.at)) << c.args[1];
  }
}

TEST_F(CommandLine, AnOffsetThatIsNoHexNumberIsRefusedBeforeAnythingIsDone) {
  Put("f", {1, 2, 3});
  for (const char* offset : {"1G", "g", "0x", "", "0xG1", "x100", "00x1", "1 0", "+100"}) {
    Outcome o = Run({"f", "-v", offset, "-h"});
    EXPECT_EQ(o.code, 2) << offset;
    EXPECT_EQ(o.out, "") << offset;
    EXPECT_EQ(o.err, "kavlo: offset '" + std::string(offset) +
                         "' is no hex number (digits 0-9 and A-F, 0x before them or not)\n");
  }
  EXPECT_EQ(Memory(memA), before);
}

TEST_F(CommandLine, AnOptionInPlaceOfTheFileNameGetsAHint) {
  PutText("main.ihx", ":0100000001FE\r\n:00000001FF\r\n");
  Put("-x", {1});
  Put("cafe", {2});
  Put("0", {3});  // the value of --base below, which is no file name all the same
  struct Case {
    std::vector<std::string> args;
    std::string hint;  // "" for none
    int code;
    bool alone;       // the hint is all of stderr
    uint32_t at = 0;  // where the command the hint shows loads main.ihx's byte
    bool run = true;  // the command the hint shows is run (a watch would not end)
  };
  const std::string First = "kavlo: there is no file '-h': the file name comes first, as in ";
  const std::string Help = "; kavlo --help lists the options\n";
  const std::string Left = "; left out, as kavlo refuses it there: ";
  const std::string LeftMore = "; left out, as kavlo refuses them there: ";
  for (const Case& c : {
           Case{{"-h", "-v", "main.ihx"}, First + "kavlo main.ihx -h -v\n", 2, true},
           Case{{"-h", "main.ihx"}, First + "kavlo main.ihx -h\n", 2, true},
           Case{{"-h", "10"}, First + "kavlo FILE -h 10" + Help, 2, true},
           Case{{"-h"}, First + "kavlo FILE -h" + Help, 2, true},
           Case{{"-h", "nothing.ihx"}, First + "kavlo nothing.ihx -h\n", 2, true},
           Case{{"-h", "cafe"}, First + "kavlo cafe -h\n", 2, true},  // a file, hex as it reads
           Case{{"-q", "10"},
                "kavlo: there is no file '-q': the file name comes first, as in kavlo FILE" +
                    LeftMore + "-q 10" + Help,
                2,
                true},
           // the value of a long option is no file name
           Case{{"-h", "--base", "0", "main.ihx"}, First + "kavlo main.ihx -h --base 0\n", 2, true},
           Case{{"0x100", "main.ihx"},
                "kavlo: there is no file '0x100': the file name comes first, as in kavlo "
                "main.ihx 0x100\n",
                2,
                true,
                0x100},
           Case{{"-help"}, "kavlo: there is no file '-help'; did you mean --help?\n", 2, true},
           // the words as meant
           Case{{"-hv", "main.ihx"},
                "kavlo: there is no file '-hv': the file name comes first, as in kavlo main.ihx -h "
                "-v\n",
                2,
                true},
           Case{{"-update", "main.ihx", "-BASE=0"},
                "kavlo: there is no file '-update': the file name comes first, as in kavlo "
                "main.ihx --update --base=0\n",
                2,
                true},
           // what the command would refuse is left out of it, and said so
           Case{{"-h", "-x", "main.ihx"}, First + "kavlo main.ihx -h" + Left + "-x\n", 2, true},
           Case{{"-h", "-P", "2", "main.ihx"},
                First + "kavlo main.ihx -h" + LeftMore + "-P 2\n",
                2,
                true},
           Case{{"--bogus", "main.ihx", "-vx"},
                "kavlo: there is no file '--bogus': the file name comes first, as in kavlo "
                "main.ihx -vx" +
                    Left + "--bogus\n",
                2,
                true},
           Case{{"-hv", "main.ihx", "extra", "-qq", "--base"},
                "kavlo: there is no file '-hv': the file name comes first, as in kavlo main.ihx -h "
                "-v" +
                    LeftMore + "extra -qq --base\n",
                2,
                true},
           Case{{"-e", "main.ihx", "--save", "0", "1", "--map"},
                "kavlo: there is no file '-e': the file name comes first, as in kavlo main.ihx -e "
                "--map" +
                    LeftMore + "--save 0 1\n",
                2,
                true},
           Case{{"-h", "-x"}, First + "kavlo FILE -h" + Left + "-x" + Help, 2, true},
           Case{{"-h", "main.ihx", "--watch", "--compare"},
                First + "kavlo main.ihx -h --watch" + Left + "--compare\n",
                2,
                true,
                0,
                false},
           Case{{"100"}, "", 2, true},  // an offset alone may be a file's name
           Case{{"-x"}, "", 0, false},  // there is such a file
           Case{{"-"}, "", -1, false},
       }) {
    Outcome o = Run(c.args);
    std::string what = c.args[0] + " " + c.args.back();
    EXPECT_EQ(c.alone ? o.err : o.err.substr(0, o.err.find('\n') + 1), c.hint) << what;
    if (c.code >= 0) {
      EXPECT_EQ(o.code, c.code) << what;
    }
    // The command the hint shows does what was meant.
    size_t shown = c.hint.find("as in kavlo main.ihx");
    if (shown == std::string::npos || !c.run) continue;
    std::istringstream words(c.hint.substr(shown + 12, c.hint.find_first_of(";\n") - shown - 12));
    std::vector<std::string> suggested;
    for (std::string word; words >> word;) suggested.push_back(word);
    EXPECT_EQ(Memory(memA), before) << what;  // the command as given loaded nothing
    Outcome meant = Run(suggested);
    EXPECT_EQ(meant.code, 0) << what;
    EXPECT_EQ(Memory(memA), With({1}, c.at)) << what;
    Put("a.bin", before);
  }
  EXPECT_EQ(Memory(memA), With({1}, 0));  // only "-x" loaded, from the file of that name
}

// A word of one dash is its letter, spelled as the word's second character, unless it can be
// no spelling of a letter: a long option's name, a letter that is no option, or letters run
// together are refused before anything is done.
TEST_F(CommandLine, OptionWordsAreTheirLetterOrRefused) {
  const std::string Hex = ":0801000010111213141516175B\r\n:00000001FF\r\n";
  PutText("fw.hex", Hex);
  PutText("fw.s19", "S10B0101101112131415161756\r\nS9030000FC\r\n");
  PutText("rom.hex", ":02E00000AABBB9\r\n:00000001FF\r\n");
  const std::vector<uint8_t> eight = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
  const std::string Unknown = " (kavlo --help lists them)\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
    std::vector<uint8_t> memory;  // empty: the pattern untouched
  };
  std::vector<Case> cases = {
      {{"fw.hex", "-h", "-base", "E000"},
       2,
       "kavlo: unknown option '-base'; did you mean --base?\n",
       {}},
      {{"fw.hex", "-BASE=E000"},
       2,
       "kavlo: unknown option '-BASE=E000'; did you mean --base?\n",
       {}},
      {{"fw.hex", "-Compare"},
       2,
       "kavlo: unknown option '-Compare'; did you mean --compare?\n",
       {}},
      {{"fw.hex", "-h", "-P", "2"}, 2, "kavlo: unknown option '-P'" + Unknown, {}},
      {{"fw.hex", "-4"}, 2, "kavlo: unknown option '-4'" + Unknown, {}},
      {{"fw.hex", "-x"}, 2, "kavlo: unknown option '-x'" + Unknown, {}},
      {{"fw.hex", "-q", "-h"}, 2, "kavlo: unknown option '-q'" + Unknown, {}},
      {{"fw.hex", "-hv"}, 2, "kavlo: write the options apart: -h -v\n", {}},
      {{"fw.hex", "-ev"}, 2, "kavlo: write the options apart: -e -v\n", {}},
      {{"fw.hex", "-h2"}, 2, "kavlo: write the options apart: -h -2\n", {}},
      {{"fw.hex", "-HVV"}, 2, "kavlo: write the options apart: -H -V -V\n", {}},
      {{"fw.hex", "--quiet=1"}, 2, "kavlo: --quiet takes no value: '--quiet=1'\n", {}},
      {{"fw.hex", "--help=1"}, 2, "kavlo: --help takes no value: '--help=1'\n", {}},
      {{"fw.hex", "-list-options"}, 2, "kavlo: unknown option '-list-options'" + Unknown, {}},
      // the spellings of one letter stay
      {{"fw.hex", "-hex"}, 0, "", With(eight, 0x100)},
      {{"fw.hex", "-HEX", "-verify"}, 0, "", With(eight, 0x100)},
      {{"fw.hex", "-hex", "-Odd"}, 0, "", With({0x11, 0x13, 0x15, 0x17}, 0x80)},
      {{"fw.hex", "-bin"}, 0, "", With(std::vector<uint8_t>(Hex.begin(), Hex.end()), 0)},
      {{"fw.s19", "-srec"}, 0, "", With(eight, 0x101)},
      {{"fw.s19", "-s19"}, 0, "", With(eight, 0x101)},
      {{"fw.hex", "-h", "-?", "-"}, 0, "", With(eight, 0x100)},
      {{"fw.hex", "-h", "-V"}, 0, "", With(eight, 0x100)},
      // a long option's value after "="
      {{"rom.hex", "-h", "--base=E000", "10"}, 0, "", With({0xAA, 0xBB}, 0x10)},
      {{"rom.hex", "-h", "--base=E001"}, 255, "", {}},
  };
  // Every long option that --help lists, written with one dash.
  std::istringstream listed(RunKavlo({"--list-options"}, {}).out);
  for (std::string line; std::getline(listed, line);) {
    std::string word = line.substr(0, line.find(' '));
    if (!word.starts_with("--")) continue;
    cases.push_back({{"fw.hex", word.substr(1), "0", "1"},
                     2,
                     "kavlo: unknown option '" + word.substr(1) + "'; did you mean " + word + "?\n",
                     {}});
  }
  ASSERT_GT(cases.size(), 30u);
  for (const Case& c : cases) {
    Put("a.bin", before);
    Outcome o = Run(c.args);
    std::string what = c.args[1] + " " + c.args.back();
    EXPECT_EQ(o.code, c.code) << what;
    EXPECT_EQ(o.err, c.err) << what;
    if (c.code == 2) {
      EXPECT_EQ(o.out, "") << what;
    }
    EXPECT_EQ(Memory(memA), c.memory.empty() ? before : c.memory) << what;
  }
}

// KAVLO_PORTS set to nothing is as unset: the kernel's ports, or the advice where there are none.
TEST_F(CommandLine, AnEmptyPortSettingIsUnset) {
  Outcome empty = RunKavlo({"missing.bin"}, {"KAVLO_PORTS="}, dir.string());
  Outcome unset = RunKavlo({"missing.bin"}, {"KAVLO_PORTS"}, dir.string());
  EXPECT_EQ(empty.err, unset.err);
  EXPECT_EQ(empty.out, unset.out);
  EXPECT_EQ(empty.code, unset.code);
  EXPECT_NE(empty.code, 0);
}

TEST_F(CommandLine, VerifyMismatchReportsWritingErrorAndStops) {
  Put("f", RandomBytes(64, 3));
  for (const char* verify : {"-v", "-V", "-verify"}) {
    Outcome o = Run({"f", verify}, "absent");
    EXPECT_EQ(o.out, Banner + "\n Loading...Writing KAVLO error...\n") << verify;
    EXPECT_EQ(o.code, 255);
  }
  EXPECT_EQ(Run({"f"}, "absent").out, Complete);  // without -v nothing can notice
}

TEST_F(CommandLine, FileErrorsNameTheCauseAndLoadNothing) {
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::string file;
    std::string message;
    int code;
  };
  for (const Case& c :
       {Case{"missing.bin", " File Not Found", 2}, Case{"-h", " File Not Found", 2},
        Case{"folder", " File Access Denied", 5}, Case{"nodir/x.bin", " Path Not Found", 3},
        Case{"a.bin/x", " Path Not Found", 3}}) {
    Outcome o = Run({c.file});
    EXPECT_EQ(o.out, Banner + c.message + "\n\n") << c.file;
    EXPECT_EQ(o.code, c.code) << c.file;
  }
  EXPECT_EQ(Memory(memA), before);
}

TEST_F(CommandLine, ExitStatusOfEveryOutcome) {
  Put("f.bin", {1, 2, 3});
  PutText("good.hex", ":0100100011DE\r\n:00000001FF\r\n");
  PutText("invalid.hex", ":0100100011DE\r\nx\r\n");
  PutText("sum.hex", ":0100100011DF\r\n");
  PutText("good.s19", "S1041000AA41\r\nS9030000FC\r\n");
  PutText("sum.s19", "S1041000AA41\r\nS1041001BB\r\n");
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    std::vector<std::string> args;
    std::string ports;  // "" for LPT1 and LPT2 simulated
    int code;
    std::string tail;  // the end of stdout
  };
  const std::string Ok = "  complete       \n\n";
  for (const Case& c : {
           Case{{"f.bin", "-v"}, "", 0, "\n Loading...  Complete\n\n"},
           Case{{"good.hex", "-h", "-v"}, "", 0, Ok},
           Case{{"good.s19", "-s", "-v"}, "", 0, Ok},
           Case{{"missing", "-h"}, "", 2, " File Not Found\n"},
           Case{{"folder", "-s"}, "", 5, " File Access Denied\n"},
           Case{{"f.bin", "-v"}, "absent", 255, "Writing KAVLO error...\n"},
           Case{{"good.hex", "-h", "-v"}, "absent", 255, "Writing KAVLO error...\n\n"},
           Case{{"invalid.hex", "-h"}, "", 255, "Loading...Invalid file type\n\n"},
           Case{{"sum.hex", "-h"}, "", 255, "Loading...Checksum error in line 1\n\n"},
           Case{{"sum.s19", "-s"}, "", 255, "Loading...Checksum missing in line 2\n\n"},
           Case{{"sum.hex", "-h", "--ignore-checksums"}, "", 0, Ok},
           Case{{"f.bin"}, "none,sim:" + memB, 1, " No printer port at LPT1: nothing loaded\n"},
       }) {
    Outcome o = Run(c.args, c.ports);
    std::string what = c.args[0] + " " + c.ports;
    EXPECT_EQ(o.code, c.code) << what;
    ASSERT_GE(o.out.size(), c.tail.size()) << what;
    EXPECT_EQ(o.out.substr(o.out.size() - c.tail.size()), c.tail) << what;
  }
}

TEST_F(CommandLine, UnknownLongOptionsAreErrors) {
  Put("f", {1});
  for (std::string option : {"--frobnicate", "--", "--COMPARE", "--save"}) {
    Outcome o = Run({"f", "-h", option});
    EXPECT_EQ(o.code, 2) << option;
    EXPECT_EQ(o.out, "") << option;
    EXPECT_EQ(o.err.rfind("kavlo: ", 0), 0u) << option;
  }
  EXPECT_EQ(Run({"f", "-?"}).code, 0);
  EXPECT_EQ(Memory(memA), With({1}, 0));
  Outcome o = Run({"f", "--compare", "--save", "0", "1"});
  EXPECT_EQ(o.code, 2);
  EXPECT_EQ(o.err, "kavlo: --compare and --save cannot be given together\n");
}

TEST_F(CommandLine, HelpAndVersionAsTheFirstArgumentOrAfterTheFile) {
  Outcome help = RunKavlo({"--help"}, {"KAVLO_PORTS=lpt9"});  // needs no port
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  for (const char* option :
       {"-b ", "-h ", "-s ", "-e ", "-o ", "-v ", "-1 ", "-2 ", "-3 ", "OFFSET", "--compare",
        "--save START END", "--ignore-checksums", "--watch", "kavlo '-?' "}) {
    EXPECT_NE(help.out.find("  " + std::string(option)), std::string::npos) << option;
  }
  EXPECT_NE(help.out.find("\nPorts: KAVLO_PORTS="), std::string::npos);
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;  // ASCII: a byte is a column
  }
  Outcome o = RunKavlo({"--version"}, {"KAVLO_PORTS=lpt9"});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.out, "kavlo 2.1\n");
  // after the file name too, where nothing is loaded then; the first question is answered
  Put("f", {5});
  o = Run({"f", "-h", "--help", "--version"});
  EXPECT_EQ(o.out, help.out);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(Run({"f", "--version", "--help"}).out, "kavlo 2.1\n");
  EXPECT_EQ(Memory(memA), before);
  EXPECT_EQ(Run({"f", "--save", "--help", "1"}).code, 2);   // the argument of --save is no option
  EXPECT_EQ(Run({"--save", "--help", "1"}).out, help.out);  // argument 1 is the file
}

TEST_F(CommandLine, UnreadableFileIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file whatever its permission bits";
  std::string path = Put("secret.bin", {1, 2, 3});
  chmod(path.c_str(), 0);
  EXPECT_EQ(Run({"secret.bin"}).out, Banner + " File Access Denied\n\n");
  EXPECT_EQ(Memory(memA), before);
}

TEST_F(CommandLine, ReadOnlyFileLoads) {
  std::string path = Put("ro.bin", {1, 2, 3});
  chmod(path.c_str(), 0444);
  EXPECT_EQ(Run({"ro.bin"}).out, Complete);
  EXPECT_EQ(Memory(memA), With({1, 2, 3}, 0));
}

TEST_F(CommandLine, LongFileNamesAreKeptWhole) {
  std::string name = std::string(120, 'n') + ".bin";
  Put(name, {0xAB});
  EXPECT_EQ(Run({name}).out, Complete);
  EXPECT_EQ(Memory(memA), With({0xAB}, 0));
}

TEST_F(CommandLine, EmptyFileAndWholeMemoryImage) {
  Put("empty", {});
  EXPECT_EQ(Run({"empty", "-v"}).out, Complete);
  EXPECT_EQ(Memory(memA), before);
  std::vector<uint8_t> full = RandomBytes(0x20000, 4);
  Put("full", full);
  EXPECT_EQ(Run({"full", "-v"}).out, Complete);
  EXPECT_EQ(Memory(memA), full);
}

TEST_F(CommandLine, BytesPastTheTopGoOnAsTheLinkSendsThem) {
  // Address bit 17 is not stored by a 128 KiB emulator, so 0x20000 lands on 0.
  std::vector<uint8_t> image = RandomBytes(32, 5);
  Put("f", image);
  EXPECT_EQ(Run({"f", "1FFF0", "-v"}).out, Complete);
  EXPECT_EQ(Memory(memA), With(image, 0x1FFF0));
}

// A port chosen where the BIOS has none is reported for every action, and no other port is
// taken instead.
TEST_F(CommandLine, NoPortAtTheChosenLptDoesNothing) {
  Put("f", {1, 2, 3});
  struct Case {
    std::vector<std::string> args;
    std::string ports;
    int lpt;
  };
  std::string a = "sim:" + memA, b = "sim:" + memB;
  for (const Case& c : {
           Case{{"f"}, "none," + b, 1},
           Case{{"f", "-2", "-1"}, "none," + b, 1},  // -1 takes LPT1 even where it has no port
           Case{{"f", "-2"}, a + ",none", 2},
           Case{{"f", "-3"}, a + "," + b, 3},
           Case{{"f", "-2", "--compare"}, a, 2},
           Case{{"saved", "-3", "--save", "0", "F"}, a, 3},
           Case{{"f", "--update", "-2"}, a, 2},
       }) {
    Outcome o = Run(c.args, c.ports);
    std::string what = c.ports + " " + c.args.back();
    EXPECT_EQ(o.out,
              Banner + " No printer port at LPT" + std::to_string(c.lpt) + ": nothing loaded\n")
        << what;
    EXPECT_EQ(o.code, 1) << what;
    EXPECT_EQ(Memory(memA), before) << what;
    EXPECT_EQ(Memory(memB), before) << what;
  }
  // A watch too, in a terminal: one that went ahead would be ended with the session.
  PtySession watch({(dir / "f").string(), "--watch", "-3"}, {"KAVLO_PORTS=" + a + "," + b});
  EXPECT_EQ(watch.WaitForExit(), 1);
  EXPECT_TRUE(watch.WaitForTextOnAnyRow(" No printer port at LPT3: nothing loaded"));
  EXPECT_EQ(Memory(memA), before);
  EXPECT_FALSE(std::filesystem::exists(dir / "saved"));
  EXPECT_EQ(Run({"f", "-2"}, "none," + b).out, Complete);
  EXPECT_EQ(Memory(memB), With({1, 2, 3}, 0));
}

TEST_F(CommandLine, BadPortSettingsAreClearErrors) {
  Put("f", {1});
  for (const std::string& ports :
       {std::string("lpt9"), std::string("sim,sim,sim,sim"), std::string("sim:/proc/kavlo/m.bin"),
        "sim:" + memA + "/x", std::string("parport97")}) {
    Outcome o = Run({"f"}, ports);
    EXPECT_NE(o.code, 0) << ports;
    EXPECT_EQ(o.out, "") << ports;
    EXPECT_EQ(o.err.rfind("kavlo: ", 0), 0u) << ports;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
  EXPECT_EQ(Memory(memA), before);
  Put("short.bin", {1, 2, 3});  // a file of another size is never taken as emulator memory
  EXPECT_NE(Run({"f"}, "sim:" + (dir / "short.bin").string()).code, 0);
  EXPECT_EQ(Memory((dir / "short.bin").string()), (std::vector<uint8_t>{1, 2, 3}));
}

// One memory file for two ports, by the same name or another, is refused with both ports named.
TEST_F(CommandLine, OneMemoryFileForTwoPortsIsRefused) {
  Put("f", {1});
  std::filesystem::create_symlink(memA, dir / "link.bin");
  std::string other = (dir / "." / "a.bin").string(), link = (dir / "link.bin").string();
  struct Case {
    std::string ports;
    std::string named;  // the later entry's file
    int first, second;
  };
  for (const Case& c : {Case{"sim:" + memA + ",sim:" + memA, memA, 1, 2},
                        Case{"sim:" + memA + ",none,sim:" + other, other, 1, 3},
                        Case{"sim:" + memB + ",sim:" + link + ",sim:" + memA, memA, 2, 3}}) {
    Outcome o = Run({"f"}, c.ports);
    EXPECT_EQ(o.code, 1) << c.ports;
    EXPECT_EQ(o.out, "") << c.ports;
    EXPECT_EQ(o.err, "kavlo: KAVLO_PORTS names the memory file '" + c.named + "' twice, for LPT" +
                         std::to_string(c.first) + " and LPT" + std::to_string(c.second) +
                         ": each port needs a file of its own\n")
        << c.ports;
  }
  EXPECT_EQ(Memory(memA), before);
}

TEST_F(CommandLine, TheMenuProgramNeedsATerminalAndUsageNeedsNoPort) {
  Outcome o = Run({});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "kavlo: the menu program needs a terminal on standard output\n");
  o = RunKavlo({"-?"}, {"KAVLO_PORTS", "XDG_STATE_HOME=" + (dir / "state").string()}, dir.string());
  EXPECT_EQ(o.code, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "state"));
}

TEST_F(CommandLine, AReadErrorInsideALoadIsAFatalIoError) {
  // Reading a process's memory from address 0 fails with EIO: a disk read error, code 100.
  for (const char* option : {"-b", "-h", "-s"}) {
    Outcome o = Run({"/proc/self/mem", option});
    EXPECT_EQ(o.code, 100) << option;
    EXPECT_EQ(o.out, Banner + "\n Loading...\n") << option;
    EXPECT_EQ(o.err, "kavlo: I/O error 100 (disk read error)\n") << option;
  }
  EXPECT_EQ(Memory(memA), before);
}

// The mistakes of a day's work end in what happened: the emulator holds what the line and stderr
// say, byte for byte.
TEST_F(CommandLine, MistakesEndInWhatHappened) {
  std::vector<uint8_t> eight = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
  PutText("fw.hex", ":0801000010111213141516175B\r\n:00000001FF\r\n");
  PutText("fw.s19", "S10B0101101112131415161756\r\nS9030000FC\r\n");
  PutText("rom.hex", ":02E00000AABBB9\r\n:02E0100001020B\r\n:00000001FF\r\n");
  PutText("high.hex", ":020000040002F8\r\n:0100100011DE\r\n:00000001FF\r\n");
  Put("f.bin", eight);
  std::vector<uint8_t> rom = With({0xAA, 0xBB}, 0);
  rom[0x10] = 1;
  rom[0x11] = 2;
  auto wrapped = [](const char* count, const char* first) {
    return "kavlo: " + std::string(count) +
           " ran past 1FFFF and wrapped round to 0, the first at " + first + "\n";
  };
  struct Case {
    std::vector<std::string> args;
    std::string ports;  // "" for LPT1 and LPT2 simulated
    int code;
    std::string out;  // a part of stdout
    std::string err;
    std::vector<uint8_t> memory;  // what the emulator holds; empty for the pattern untouched
  };
  const std::string Ok = "\n Loading...  complete       \n\n";
  const std::string Refused = "kavlo: --base ADDR: ";
  std::vector<Case> cases = {
      // -e and -o take the even or odd addresses of a record file, to offset + address / 2
      {{"fw.hex", "-h", "-e", "1000"}, "", 0, Ok, "", With({0x10, 0x12, 0x14, 0x16}, 0x1080)},
      {{"fw.hex", "-h", "-o", "1000"}, "", 0, Ok, "", With({0x11, 0x13, 0x15, 0x17}, 0x1080)},
      {{"fw.s19", "-s", "-e"}, "", 0, Ok, "", With({0x11, 0x13, 0x15, 0x17}, 0x81)},
      // --base: a ROM linked at E000 lands at the offset; a record below the base stops the load
      {{"rom.hex", "-h", "--base", "E000"}, "", 0, Ok, "", rom},
      {{"rom.hex", "-h", "--base", "0xE001"},
       "",
       255,
       "...Address below the base in line 1\n",
       "",
       {}},
      {{"f.bin", "--base", "E000"},
       "",
       2,
       "",
       Refused + "it moves the addresses of records, -h or -s\n",
       {}},
      {{"rom.hex", "-h", "--base", "E000G"},
       "",
       2,
       "",
       Refused + "'E000G' is no address of one to eight hex digits\n",
       {}},
      // bytes past 1FFFF wrap round to 0, and say so
      {{"f.bin", "1FFFA"}, "", 0, Complete, wrapped("2 bytes", "20000"), With(eight, 0x1FFFA)},
      {{"high.hex", "-h"}, "", 0, Ok, wrapped("1 byte", "20010"), With({0x11}, 0x10)},
      {{"fw.hex", "-h", "-o", "1FF7E"},
       "",
       0,
       Ok,
       wrapped("2 bytes", "20000"),
       With({0x11, 0x13, 0x15, 0x17}, 0x1FFFE)},
      // a verify failure says where
      {{"f.bin", "-v"},
       "absent",
       255,
       "...Writing KAVLO error...\n",
       "kavlo: verify failed at 00000: wrote 10, read back FF\n",
       {}},
      {{"f.bin", "-v", "-o", "1FE5B"},
       "absent",
       255,
       "",
       "kavlo: verify failed at 1FE5B: wrote 11, read back FF\n",
       {}},
      // a compare says it compares
      {{"fw.hex", "-h", "--compare"}, "", 1, "\n Comparing...  complete       \n\n The", "", {}},
      {{"f.bin", "--compare"}, "", 1, "\n Comparing...  Complete\n\n The", "", {}},
  };
  for (const Case& c : cases) {
    Put("a.bin", before);
    Outcome o = Run(c.args, c.ports);
    std::string what = c.args[0] + " " + c.args[c.args.size() - 1];
    EXPECT_EQ(o.code, c.code) << what;
    EXPECT_NE(o.out.find(c.out), std::string::npos) << what << "\n" << o.out;
    EXPECT_EQ(o.err, c.err) << what;
    EXPECT_EQ(Memory(memA), c.memory.empty() ? before : c.memory) << what;
  }
}

TEST_F(CommandLine, OnATerminalTheOutcomeIsShownLive) {
  PutText("bad.hex", ":00000001FF\r\nx\r\n");
  PtySession session({(dir / "bad.hex").string(), "-h"}, {"KAVLO_PORTS=sim:" + memA});
  EXPECT_EQ(session.WaitForExit(), 255);
  EXPECT_EQ(session.Row(2).substr(0, 3), "╔");
  EXPECT_EQ(session.Row(9).substr(0, 28), " Loading...Invalid file type");
  EXPECT_FALSE(session.Cell(2, 9).blink);  // made steady again
  EXPECT_TRUE(session.Cell(12, 9).blink);  // the message goes on blinking
  EXPECT_EQ(session.Cursor(), std::make_pair(1, 11));
}

}  // namespace
}  // namespace kavlo::test
