// Images converted by the real tools on this machine load to exactly the image, byte for byte,
// through the real binary; and bad files end with their message, their exit status and bounded
// memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Banner.h"
#include "RunKavlo.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

const std::string Complete = Banner + "\n Loading...  complete       \n\n";
const std::string Invalid = Banner + "\n Loading...Invalid file type\n\n";

class Interop : public ::testing::Test {
 protected:
  TestWorld files{0};  // only its temporary directory
  std::string memory = (files.dir / "memory.bin").string();

  Outcome Load(const std::vector<std::string>& args, bool measurePeak = false) {
    std::filesystem::remove(memory);
    return RunKavlo(args, {"KAVLO_PORTS=sim:" + memory}, files.dir.string(), measurePeak);
  }
  void Shell(const std::string& command) {
    ASSERT_EQ(std::system(("cd " + files.dir.string() + " && " + command).c_str()), 0) << command;
  }
};

TEST_F(Interop, ImagesFromObjcopyAndSrecCatLoadExactly) {
  struct Case {
    const char* name;
    size_t size;
    std::string convert;  // from image.bin to image.txt
    const char* option;
    const char* offset;
    uint32_t at;
    const char* mustContain;  // a record kind the file has to hold, so the case tests it
  };
  std::vector<Case> cases = {
      {"objcopy ihex (type 02, CR LF)", 0x20000, "objcopy -I binary -O ihex image.bin image.txt",
       "-h", "0", 0, ":02000002"},
      {"srec_cat intel (type 04, LF)", 0x20000, "srec_cat image.bin -binary -o image.txt -intel",
       "-h", "0", 0, ":02000004"},
      {"srec_cat intel, 255-byte records", 0x20000,
       "srec_cat image.bin -binary -o image.txt -intel -obs=255", "-h", "0", 0, ":FF"},
      {"srec_cat intel 64 KiB at an offset", 0x10000,
       "srec_cat image.bin -binary -o image.txt -intel", "-h", "10000", 0x10000, ":20"},
      {"srec_cat S19 64 KiB", 0x10000,
       "srec_cat image.bin -binary -o image.txt -motorola -address-length=2", "-s", "0", 0, "S1"},
      {"srec_cat S19 at an offset", 0x10000,
       "srec_cat image.bin -binary -o image.txt -motorola -address-length=2", "-s", "10000",
       0x10000, "S1"},
      {"srec_cat S28", 0x20000,
       "srec_cat image.bin -binary -o image.txt -motorola -address-length=3", "-s", "0", 0, "S2"},
      {"srec_cat S37", 0x20000,
       "srec_cat image.bin -binary -o image.txt -motorola -address-length=4", "-s", "0", 0, "S3"},
      {"objcopy srec (S0, S2, S8, CR LF)", 0x20000, "objcopy -I binary -O srec image.bin image.txt",
       "-s", "0", 0, "S0"},
      {"objcopy srec S3", 0x20000, "objcopy -I binary -O srec --srec-forceS3 image.bin image.txt",
       "-s", "0", 0, "S3"},
      {"srec_cat S28 with CR LF", 0x20000,
       "srec_cat image.bin -binary -o image.txt -motorola -address-length=3 && sed -i 's/$/\\r/' "
       "image.txt",
       "-s", "0", 0, "\r\n"},
  };
  uint32_t seed = 1;
  for (const Case& c : cases) {
    std::vector<uint8_t> image = RandomBytes(c.size, seed++);
    files.WriteFile("image.bin", image);
    Shell(c.convert + " 2>/dev/null");
    std::vector<uint8_t> text = TestWorld::ReadFile((files.dir / "image.txt").string());
    ASSERT_NE(std::string(text.begin(), text.end()).find(c.mustContain), std::string::npos)
        << c.name;
    Outcome o = Load({"image.txt", c.option, c.offset, "-v"});
    EXPECT_EQ(o.out, Complete) << c.name;
    EXPECT_EQ(o.code, 0) << c.name;
    std::vector<uint8_t> loaded = TestWorld::ReadFile(memory);
    ASSERT_EQ(loaded.size(), 0x20000u) << c.name;
    std::vector<uint8_t> expected(0x20000, 0xFF);
    std::copy(image.begin(), image.end(), expected.begin() + c.at);
    EXPECT_TRUE(loaded == expected) << c.name;
  }
}

TEST_F(Interop, BadFilesEndWithTheirOutcomeLineInBoundedMemory) {
  std::vector<uint8_t> garbage = RandomBytes(200000, 42);
  garbage[0] = 'x';
  files.WriteFile("garbage", garbage);
  files.WriteFile("nul", std::vector<uint8_t>(100000, 0));
  files.WriteFile("longline", ":00" + std::string(10 * 1024 * 1024, '0'));
  files.WriteFile("truncated", ":0300100041424327\r\n:03002000414");
  files.WriteFile("ctrlz",
                  ":0300100041424327\r\n:0100\x1a"
                  "200055\r\n:0100300066\r\n");
  std::filesystem::create_directory(files.dir / "folder");
  // Memory stays bounded whatever the file: no case may need more than a tiny file does, give
  // or take 2 MB (the build, with sanitizers or without, sets the base).
  long base = Load({"truncated", "-h"}, true).peakKilobytes;
  ASSERT_GT(base, 0);
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int code;
    std::string err = "";
  };
  for (const Case& c : {
           Case{{"garbage", "-h"}, Invalid, 255},
           Case{{"garbage", "-s"}, Invalid, 255},
           Case{{"nul", "-h"}, Invalid, 255},
           Case{{"nul", "-s"}, Invalid, 255},
           // a record of no bytes, whose line goes on beyond anything a record holds: no record
           Case{{"longline", "-h"}, Invalid, 255},
           Case{{"truncated", "-h"}, Banner + "\n Loading...Checksum missing in line 2\n\n", 255},
           Case{{"truncated", "-h", "--ignore-checksums"}, Complete, 0},
           Case{{"ctrlz", "-h", "--ignore-checksums"}, Complete, 0},
           Case{{"folder", "-h"}, Banner + " File Access Denied\n", 5},
           Case{{"missing", "-s"}, Banner + " File Not Found\n", 2},
       }) {
    Outcome o = Load(c.args, true);
    EXPECT_EQ(o.out, c.out) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(o.code, c.code) << c.args[0];
    EXPECT_EQ(o.err, c.err) << c.args[0];
    EXPECT_LT(o.peakKilobytes, base + 2048) << c.args[0];
  }
  Load({"truncated", "-h", "--ignore-checksums"});
  std::vector<uint8_t> loaded = TestWorld::ReadFile(memory);
  EXPECT_EQ(loaded[0x20], 0x41);
  EXPECT_EQ(loaded[0x21], 0x04);  // the field cut short yields what remains
  EXPECT_EQ(loaded[0x22], 0x00);
  Load({"ctrlz", "-h", "--ignore-checksums"});
  loaded = TestWorld::ReadFile(memory);
  EXPECT_EQ(loaded[0x10], 0x41);
  EXPECT_EQ(loaded[0x30], 0xFF);  // after the Ctrl-Z nothing is read
}

}  // namespace
}  // namespace kavlo::test
