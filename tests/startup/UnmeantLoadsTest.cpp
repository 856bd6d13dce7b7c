// Loads that cannot be what the user meant, through the real binary: each a row with its stdout,
// stderr and exit status exactly, and the emulator's memory file byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "RunKavlo.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Placed = std::map<uint32_t, Bytes>;  // bytes by the address they start at

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string Banner = "\n╔" + Repeat("═", 42) + "╗\n" +
                           "║ KAVLOPP                     Version 2.1  ║\n"
                           "║ Loads, shows and edits EPROM emulator RAM║\n"
                           "║                                          ║\n"
                           "║ Printer Port                             ║\n"
                           "╚" +
                           Repeat("═", 42) + "╝\n";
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

}  // namespace
}  // namespace kavlo::test
