// The Intel HEX and S-record loaders as tables of files and the bytes they must leave in
// emulator memory, through the real driver on the simulated emulator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "FaultyEmulator.h"
#include "TestWorld.h"
#include "loaders/IntelHex.h"
#include "loaders/MotorolaHex.h"

namespace kavlo::test {
namespace {

constexpr EmulatorAddress Untouched = -7;  // CurrentAddress is not changed

struct Case {
  const char* name;
  std::string file;
  int32_t offset;
  std::map<uint32_t, uint8_t> bytes;  // every byte that changes; the rest stays 0xFF
  EmulatorAddress current;
  bool failed = false;
  bool refresh = true;
};

std::string Row(int row) {
  return TestWorld::Row(row);
}

using Loader = LoadOutcome (*)(const LoadRequest&);
void Check(const Case& c, Loader loader, size_t planLimit);

// The record tables read the fields as --ignore-checksums does: many of their records carry no
// checksum or a wrong one. The checksum tables below take the default.
// Each case is loaded whole and also a line at a time, as a file too long to plan at once is.
void Check(const Case& c, Loader loader) {
  for (size_t limit : {PlanLimit, size_t{1}}) Check(c, loader, limit);
}
void Check(const Case& c, Loader loader, size_t planLimit) {
  SCOPED_TRACE(planLimit);
  TestWorld world(1);
  BellCounter bells;
  LoadOutcome outcome = loader({.fileName = world.WriteFile("records", c.file),
                                .offset = c.offset,
                                .checksums = false,
                                .planLimit = planLimit});
  EXPECT_EQ(outcome.result, 0) << c.name;
  EXPECT_EQ(outcome.failed, c.failed) << c.name;
  EXPECT_EQ(outcome.firstAddress.value_or(Untouched), c.current) << c.name;
  EXPECT_EQ(outcome.refresh, c.refresh) << c.name;
  EXPECT_EQ(bells.bells, c.failed ? 2 : 1) << c.name;  // the end's, and the failure's
  for (uint32_t a = 0; a < 0x20000; ++a) {
    auto it = c.bytes.find(a);
    uint8_t expected = it == c.bytes.end() ? 0xFF : it->second;
    ASSERT_EQ(world.Memory()[a], expected) << c.name << " at " << std::hex << a;
  }
  std::string progress = Row(2).substr(0, 28);
  if (c.failed) {
    EXPECT_EQ(progress.substr(0, 11), " Loading...") << c.name;
    EXPECT_NE(progress, " Loading...  complete       ") << c.name;
  } else {
    EXPECT_EQ(progress, " Loading...  complete       ") << c.name;
  }
}

std::map<uint32_t, uint8_t> Bytes(uint32_t at, std::vector<uint8_t> values) {
  std::map<uint32_t, uint8_t> bytes;
  for (size_t i = 0; i < values.size(); ++i) bytes[(at + i) & 0x1FFFF] = values[i];
  return bytes;
}

TEST(IntelHexLoader, Records) {
  std::vector<Case> cases = {
      {"data at offset", ":0300100041424327\r\n", 0x10000, Bytes(0x10010, {0x41, 0x42, 0x43}),
       0x10010},
      {"offset 20000 counts as 0", ":0300100041424327\r\n", 0x20000,
       Bytes(0x10, {0x41, 0x42, 0x43}), 0x10},
      {"masked once per record", ":10FFF800000102030405060708090A0B0C0D0E0F00\r\n", 0x10000,
       Bytes(0x1FFF8, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}), 0x1FFF8},
      {"end record writes nothing", ":00000001FF\r\n", 0, {}, 0},
      {"an end record's bytes are not written", ":01001001AA\r\n", 0, {}, 0x10},
      {"count 0 first still sets the address", ":00123400\r\n:0100200055\r\n", 0,
       Bytes(0x20, {0x55}), 0x1234},
      {"short line: missing bytes are 0", ":0400200011\r\n", 0, Bytes(0x20, {0x11, 0, 0, 0}), 0x20},
      {"lower case and non-hex characters",
       ":03001000abcdef\r\n:1G003000AA\r\n",
       0,
       {{0x10, 0xAB}, {0x11, 0xCD}, {0x12, 0xEF}, {0x30, 0xAA}},
       0x10},
      {"a type above 05 is no record", ":0100100011\r\n:01002006AA\r\n:0100300033\r\n", 0,
       Bytes(0x10, {0x11}), 0x10, true},
      {"invalid line stops the load", ":0100100011\r\n :0100200022\r\n:0100300033\r\n", 0,
       Bytes(0x10, {0x11}), 0x10, true},
      {"line feeds alone end lines",
       ":0100100011\n:0100200022\n:00000001FF\n",
       0,
       {{0x10, 0x11}, {0x20, 0x22}},
       0x10},
      {"LF alone", ":0100100011\n:0100200022\n", 0, {{0x10, 0x11}, {0x20, 0x22}}, 0x10},
      {"CR LF, CR alone and empty lines",
       ":0100100011\r\n\r\n\r:0100200022\r\r\n",
       0,
       {{0x10, 0x11}, {0x20, 0x22}},
       0x10},
      {"Ctrl-Z ends the file", ":0100100011\r\n\x1a:0100200022\r\n", 0, Bytes(0x10, {0x11}), 0x10},
      {"Ctrl-Z inside a line",
       ":0200100011\x1a"
       "22\r\n:0100200022\r\n",
       0, Bytes(0x10, {0x11, 0}), 0x10},
      {"segment base", ":020000021000EC\r\n:0200100011229B\r\n", 0, Bytes(0x10010, {0x11, 0x22}),
       0x10010},
      {"linear base and offset", ":020000040001F9\r\n:0100100011\r\n", 0x100,
       Bytes(0x10110, {0x11}), 0x10110},
      {"linear base above 128 KiB wraps", ":020000040002F8\r\n:0100100011\r\n", 0,
       Bytes(0x10, {0x11}), 0x10},
      {"base set again",
       ":020000040001F9\r\n:0100000011\r\n:020000040000FA\r\n:0100000022\r\n",
       0,
       {{0x10000, 0x11}, {0, 0x22}},
       0x10000},
      {"start address records write nothing",
       ":0400000300001000E9\r\n:0400000500001000E7\r\n",
       0,
       {},
       Untouched,
       false,
       false},
      {"empty file", "", 0, {}, Untouched, false, false},
      {"empty lines only", "\r\n\r\n\n", 0, {}, Untouched, false, false},
  };
  std::string longRecord = ":FF200000";  // 255 data bytes: a 521-character line
  std::vector<uint8_t> values;
  for (int i = 0; i < 255; ++i) {
    static const char* hex = "0123456789ABCDEF";
    longRecord += hex[i >> 4];
    longRecord += hex[i & 15];
    values.push_back(static_cast<uint8_t>(i));
  }
  cases.push_back({"255-byte record", longRecord + "00\n", 0, Bytes(0x2000, values), 0x2000});
  cases.push_back({"4096 characters are still a line",
                   ":0100100011" + std::string(4085, '7') + "\n:0100200022\n",
                   0,
                   {{0x10, 0x11}, {0x20, 0x22}},
                   0x10});
  cases.push_back({"a line longer than any record can be stops the load",
                   ":0100100011\n:0100200022" + std::string(4086, '7') + "\n:0100300033\n",
                   0,
                   {{0x10, 0x11}},
                   0x10,
                   true});
  for (const Case& c : cases) Check(c, LoadIntelHex);
}

TEST(SRecordLoader, Records) {
  std::vector<Case> cases = {
      {"S1 at offset 0", "S106100041424323\r\n", 0, Bytes(0x1000, {0x41, 0x42, 0x43}), 0x1000},
      {"S1 start masked", "S105FFF0AABB00\n", 0x30000, Bytes(0x1FFF0, {0xAA, 0xBB}), 0x1FFF0},
      {"S2 start not masked", "S20501FFF0AA00\n", 0x10000, Bytes(0x2FFF0, {0xAA}), 0x2FFF0},
      {"S3", "S30800010020AABBCC00\n", 0, Bytes(0x10020, {0xAA, 0xBB, 0xCC}), 0x10020},
      {"S0 header is passed over", "S00600004844521B\nS1041000AA00\n", 0, Bytes(0x1000, {0xAA}),
       0x1000},
      {"counts, starts and unknown types",
       "S5030001FB\nS9031000EC\nS804000000FB\nS70500000000FA\nSZ0512\n",
       0,
       {},
       Untouched,
       false,
       false},
      {"types below 0", "S/0512345678\nS 041234AA\n", 0, {}, Untouched, false, false},
      {"start mark alone", "S\n", 0, {}, Untouched, false, false},
      {"lower-case s is invalid", "S1041000AA00\ns1041010BB00\nS1041020CC00\n", 0,
       Bytes(0x1000, {0xAA}), 0x1000, true},
      {"G in an S2 address counts 16", "S20500000GAA00\n", 0, Bytes(0x10, {0xAA}), 0x10},
      {"G in an S1 address is passed over", "S104G001AA00\n", 0, Bytes(0x1, {0xAA}), 0x1},
      {"missing data bytes are 0", "S1061000AA\n", 0, Bytes(0x1000, {0xAA, 0, 0}), 0x1000},
      {"count too small writes nothing", "S1021000\nS2030100\nS30400000000\n", 0, {}, 0x1000},
      {"CRLF and Ctrl-Z", "S1041000AA00\r\n\x1aS1041001BB00\r\n", 0, Bytes(0x1000, {0xAA}), 0x1000},
  };
  for (const Case& c : cases) Check(c, LoadMotorolaHex);
}

// How many bytes this process has read from files so far (its rchar in /proc).
long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long count = -1;
  while (io >> name >> count) {
    if (name == "rchar:") return count;
  }
  return -1;
}

// A file of one line that goes on for a gibibyte of NULs (a sparse file, or a device's image
// named as records) stops the load at the line's first 4 KiB, and the rest is never read.
TEST(TextRecordLoaders, AnEndlessLineStopsTheLoadWithoutBeingRead) {
  for (auto loader : {LoadIntelHex, LoadMotorolaHex}) {
    TestWorld world(1);
    BellCounter bells;
    std::string path = world.WriteFile("endless", std::string(":"));
    ASSERT_EQ(truncate(path.c_str(), 1LL << 30), 0);
    long long before = BytesReadSoFar();
    LoadOutcome outcome = loader({.fileName = path});
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.failure, "Invalid file type");
    EXPECT_EQ(outcome.failureLine, 1u);
    EXPECT_LT(BytesReadSoFar() - before, 1 << 20);
    EXPECT_EQ(world.Memory()[0], 0xFF);
  }
}

// A byte that does not take (one bit pattern off at 0x1001): with verify the load stops at it,
// without verify nothing is read back and the load goes on to its end.
TEST(TextRecordLoaders, VerifyMismatchStopsAtTheByteAndWithoutVerifyNothingIsReadBack) {
  for (bool verify : {true, false}) {
    for (auto loader : {LoadIntelHex, LoadMotorolaHex}) {
      SCOPED_TRACE(verify);
      TestWorld world(1);
      FaultyEmulator fault(PrinterPorts[0].sim, 0x1001);
      InstallFault(fault);
      bool intel = loader == LoadIntelHex;
      std::string file =
          intel ? ":03100000AABBCCBC\r\n:0120000011CE\r\n" : "S1061000AABBCCB8\r\nS1042000DDFE\r\n";
      LoadRequest request{.fileName = world.WriteFile("r", file)};  // no verify unless asked
      if (verify) request.target.verify = true;
      LoadOutcome outcome = loader(request);
      EXPECT_EQ(world.Memory()[0x1000], 0xAA);
      EXPECT_EQ(world.Memory()[0x1001], 0xBB ^ 0x5A);
      if (!verify) {
        EXPECT_FALSE(outcome.failed);
        EXPECT_EQ(world.Memory()[0x1002], 0xCC);
        EXPECT_EQ(world.Memory()[0x2000], intel ? 0x11 : 0xDD);
        EXPECT_EQ(Row(2).substr(0, 28), " Loading...  complete       ");
        continue;
      }
      EXPECT_EQ(outcome.result, 0);
      EXPECT_TRUE(outcome.failed);
      EXPECT_EQ(outcome.failure, "Writing KAVLO error...");
      EXPECT_EQ(outcome.failureLine, 1u);
      EXPECT_EQ(world.Memory()[0x1002], 0xFF);
      EXPECT_EQ(world.Memory()[0x2000], 0xFF);
      EXPECT_EQ(outcome.firstAddress, 0x1000);
      EXPECT_EQ(outcome.refresh, intel);  // an S-record that fails its verify sets no refresh
      EXPECT_EQ(Row(2).substr(0, 33), " Loading...Writing KAVLO error...");
      EXPECT_EQ(TestWorld::Cell(13, 2).attribute & 0x80, 0x80);  // the message blinks on
      EXPECT_EQ(TestWorld::Cell(2, 2).attribute & 0x80, 0);      // " Loading..." is steady
    }
  }
}

// Records with a checksum that is wrong or missing stop the load before any of their bytes,
// with a message that names the line; the lines before stay loaded.
struct ChecksumCase {
  const char* name;
  std::string file;
  std::map<uint32_t, uint8_t> bytes;
  std::string message;  // after " Loading...", or "" for a load that completes
  uint32_t base = 0;
};

void CheckSums(const std::vector<ChecksumCase>& cases, Loader loader) {
  for (const ChecksumCase& c : cases) {
    TestWorld world(1);
    LoadOutcome outcome = loader({.fileName = world.WriteFile("records", c.file), .base = c.base});
    EXPECT_EQ(outcome.result, 0) << c.name;
    EXPECT_EQ(outcome.failed, !c.message.empty()) << c.name;
    EXPECT_EQ(outcome.failure, c.message) << c.name;
    std::string expected = c.message.empty() ? "  complete       " : c.message;
    EXPECT_EQ(Row(2).substr(0, 11 + expected.size()), " Loading..." + expected) << c.name;
    for (uint32_t a = 0; a < 0x20000; ++a) {
      auto it = c.bytes.find(a);
      ASSERT_EQ(world.Memory()[a], it == c.bytes.end() ? 0xFF : it->second) << c.name << a;
    }
  }
}

TEST(IntelHexLoader, Checksums) {
  CheckSums(
      {
          {"good records",
           ":0300100041424327\r\n:020000040001F9\r\n:0100000011EE\r\n:00000001FF\n",
           {{0x10, 0x41}, {0x11, 0x42}, {0x12, 0x43}, {0x10000, 0x11}},
           ""},
          {"lower-case digits",
           ":03001000abcdef86\n",
           {{0x10, 0xAB}, {0x11, 0xCD}, {0x12, 0xEF}},
           ""},
          {"wrong in a data record",
           ":0100100011DE\r\n\r\n:0200200022331F\r\n",
           {{0x10, 0x11}},
           "Checksum error in line 3"},
          {"one digit off", ":0300100041424328\n", {}, "Checksum error in line 1"},
          {"LF CR is one line end",
           ":0100100011DE\n\r:0100200022331F\n\r",
           {{0x10, 0x11}},
           "Checksum error in line 2"},
          {"missing", ":0100100011DE\n:0100200022\n", {{0x10, 0x11}}, "Checksum missing in line 2"},
          {"cut short",
           ":0300100041424327\n:03002000414\n",
           {{0x10, 0x41}, {0x11, 0x42}, {0x12, 0x43}},
           "Checksum missing in line 2"},
          {"half a checksum", ":0100100011D\n", {}, "Checksum missing in line 1"},
          {"wrong in an address record",
           ":020000040001F8\r\n:0100000011EE\r\n",
           {},
           "Checksum error in line 1"},
          {"wrong in the end record", ":00000001FE\n", {}, "Checksum error in line 1"},
      },
      LoadIntelHex);
}

TEST(SRecordLoader, Checksums) {
  CheckSums(
      {
          {"good records",
           "S00600004844521B\nS106100041424323\nS20501FFF0AA60\nS9031000EC\n",
           {{0x1000, 0x41}, {0x1001, 0x42}, {0x1002, 0x43}, {0x1FFF0, 0xAA}},
           ""},
          {"S3 and S5",
           "S30800010020AABBCCA5\nS5030001FB\n",
           {{0x10020, 0xAA}, {0x10021, 0xBB}, {0x10022, 0xCC}},
           ""},
          {"wrong in S1",
           "S1041000AA41\nS1041001BB00\n",
           {{0x1000, 0xAA}},
           "Checksum error in line 2"},
          {"wrong in S2", "S20501FFF0AA6B\n", {}, "Checksum error in line 1"},
          {"missing", "S1061000AABB\n", {}, "Checksum missing in line 1"},
          {"wrong in the header",
           "S00600004844521C\nS1041000AA41\n",
           {},
           "Checksum error in line 1"},
          {"wrong in the end record",
           "S1041000AA41\nS9031000ED\n",
           {{0x1000, 0xAA}},
           "Checksum error in line 2"},
          {"a type outside 0 to 9, passed over",
           "SZ031234B6\nS1041000AA41\n",
           {{0x1000, 0xAA}},
           ""},
          {"a type outside 0 to 9 is checked too",
           "S1041000AA41\nSz0512\n",
           {{0x1000, 0xAA}},
           "Checksum missing in line 2"},
          {"wrong in a type below 0", "S 031234B7\n", {}, "Checksum error in line 1"},
      },
      LoadMotorolaHex);
}

// Under a base, a record below it stops the load only when it has data there: one of no bytes,
// and an end record, are passed over.
TEST(TextRecordLoaders, RecordsBelowTheBase) {
  const char* below = "Address below the base in line 2";
  CheckSums({{"no bytes", ":0000000000\r\n:0110000011DE\r\n", {{0, 0x11}}, "", 0x1000},
             {"an end record", ":01000001AA54\r\n:0110000011DE\r\n", {{0, 0x11}}, "", 0x1000},
             {"data", ":0110000011DE\r\n:0100000011EE\r\n", {{0, 0x11}}, below, 0x1000}},
            LoadIntelHex);
  CheckSums({{"no bytes", "S1030000FC\r\nS1041000AA41\r\n", {{0, 0xAA}}, "", 0x1000},
             {"data", "S1041000AA41\r\nS1040000AA51\r\n", {{0, 0xAA}}, below, 0x1000}},
            LoadMotorolaHex);
}

TEST(TextRecordLoaders, IgnoringChecksumsLoadsTheRecordsAsTheyStand) {
  for (auto loader : {LoadIntelHex, LoadMotorolaHex}) {
    TestWorld world(1);
    LoadOutcome outcome = loader(
        {.fileName = world.WriteFile("r", loader == LoadIntelHex ? ":0100100011FF\n:01001100\n"
                                                                 : "S1041000AAFF\nS1041001\n"),
         .checksums = false});
    EXPECT_FALSE(outcome.failed);
    uint32_t at = loader == LoadIntelHex ? 0x10 : 0x1000;
    EXPECT_EQ(world.Memory()[at], loader == LoadIntelHex ? 0x11 : 0xAA);
    EXPECT_EQ(world.Memory()[at + 1], 0);  // missing data bytes are 0, as ever
  }
}

TEST(TextRecordLoaders, AFileThatCannotBeOpenedChangesNothing) {
  TestWorld world(1);
  LoadOutcome outcome = LoadIntelHex({.fileName = (world.dir / "nothing.hex").string()});
  EXPECT_EQ(outcome.result, 2);
  EXPECT_FALSE(outcome.failed);
  EXPECT_FALSE(outcome.firstAddress);
  EXPECT_EQ(Row(1), std::string(80, ' '));
}

}  // namespace
}  // namespace kavlo::test
