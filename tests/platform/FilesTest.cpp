// Files that are not plain files, pipes and long names, through the real binary: nothing hangs,
// nothing is loaded from or saved to what cannot hold an image, and a name is taken whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"
#include "platform/Files.h"
#include "platform/Folders.h"

namespace kavlo::test {
namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class OddFiles : public ::testing::Test {
 protected:
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::vector<uint8_t> before = RandomBytes(0x20000, 21);

  std::filesystem::path home = std::filesystem::current_path();
  // The test works in the folder too, so that names up to the system's limit can be made.
  void SetUp() override {
    files.WriteFile("memory.bin", before);
    std::filesystem::current_path(files.dir);
  }
  void TearDown() override { std::filesystem::current_path(home); }
  void Put(const std::string& name, uint8_t byte) {
    std::ofstream(name, std::ios::binary).put(static_cast<char>(byte));
  }
  std::string Path(const std::string& name) { return (files.dir / name).string(); }
  Outcome Run(const std::vector<std::string>& args) {
    return RunKavlo(args, {"KAVLO_PORTS=sim:" + memory}, files.dir.string());
  }
  // Runs a shell line in the folder, kavlo named $KAVLO; its exit code.
  int Shell(const std::string& line) {
    std::string command = "cd '" + files.dir.string() + "' && KAVLO='" + KavloBinary() +
                          "' KAVLO_PORTS='sim:" + memory + "' sh -c '" + line +
                          "' >out.txt 2>err.txt";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::vector<uint8_t> Memory() { return TestWorld::ReadFile(memory); }
};

TEST_F(OddFiles, WhatCannotHoldAnImageIsNeverLoadedAndNothingWaits) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  struct Case {
    std::string file;
    std::string outcome;
    int code;
  };
  for (const Case& c : {Case{"/dev/zero", " File Access Denied\n\n", 5},
                        Case{"/dev/null", " File Access Denied\n\n", 5},
                        // No writer: the FIFO has ended before it began, like an empty file.
                        Case{"fifo", " Loading...  Complete\n\n", 0}}) {
    for (const char* type : {"-b", "-h"}) {
      Outcome o = Run({c.file, type});
      EXPECT_EQ(o.code, c.code) << c.file << type;
      if (std::string(type) == "-b") {
        EXPECT_TRUE(EndsWith(o.out, c.outcome)) << c.file << o.out;
      }
    }
  }
  EXPECT_EQ(Memory(), before);
}

TEST_F(OddFiles, APipeWithAWriterIsReadToItsEnd) {
  std::string hex = ":0400100001020304E2\r\n:00000001FF\r\n";
  files.WriteFile("app.hex", hex);
  std::vector<uint8_t> image = RandomBytes(3000, 8);
  files.WriteFile("app.bin", image);
  for (const char* line : {"$KAVLO /dev/stdin -h < app.hex", "cat app.hex | $KAVLO /dev/stdin -h",
                           "cat app.bin | $KAVLO /dev/stdin 100",
                           "(sleep 0.2; cat app.bin) | $KAVLO /dev/stdin 100"}) {
    files.WriteFile("memory.bin", before);
    EXPECT_EQ(Shell(line), 0) << line;
    std::vector<uint8_t> expected = before;
    if (std::string(line).find("hex") != std::string::npos) {
      for (int i = 0; i < 4; ++i) expected[0x10 + i] = static_cast<uint8_t>(i + 1);
    } else {
      std::copy(image.begin(), image.end(), expected.begin() + 0x100);
    }
    EXPECT_TRUE(Memory() == expected) << line;
  }
}

TEST_F(OddFiles, FileNamesAreTakenWholeAndTooLongIsAnError) {
  std::string folder = std::string(100, 'd');
  std::filesystem::create_directory(folder);
  std::string shortName = folder + "/" + std::string(154, 'f');  // 255 characters
  Put(shortName, 0x11);
  Put(shortName + std::string(45, 'g'), 0x22);
  std::string deep;  // a 4095-byte name that exists
  for (int i = 0; i < 20; ++i) deep += std::string(200, static_cast<char>('a' + i)) + "/";
  std::filesystem::create_directories(deep);
  deep += std::string(4095 - deep.size(), 'z');
  Put(deep, 0x33);
  struct Case {
    std::string name;
    std::string outcome;
    int byte;  // the byte loaded at 0, or -1
    int code;
  };
  for (const Case& c :
       {Case{shortName + std::string(45, 'g'), " Loading...  Complete\n\n", 0x22, 0},
        Case{shortName + std::string(30, 'g'), " File Not Found\n\n", -1, 2},
        Case{deep, " Loading...  Complete\n\n", 0x33, 0},
        Case{deep + "x", " Path Not Found\n\n", -1, 3},
        Case{std::string(300, 'n'), " Path Not Found\n\n", -1, 3}}) {
    files.WriteFile("memory.bin", before);
    Outcome o = Run({c.name});
    EXPECT_TRUE(EndsWith(o.out, c.outcome)) << c.name.size() << o.out;
    EXPECT_EQ(o.code, c.code) << c.name.size();
    std::vector<uint8_t> expected = before;
    if (c.byte >= 0) expected[0] = static_cast<uint8_t>(c.byte);
    EXPECT_TRUE(Memory() == expected) << c.name.size();
  }
}

TEST_F(OddFiles, AWindowResizeWhileAPipeIsReadIsNoReadError) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  int writer = open(Path("fifo").c_str(), O_RDWR | O_CLOEXEC);  // a writer that waits
  PtySession session({}, {"KAVLO_PORTS=sim:" + memory});
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  session.Send("\x1b[C\r\r");  // File, Load
  ASSERT_TRUE(session.WaitForText(10, " FILE NAME :"));
  session.Send("fifo\r40\r");
  ASSERT_TRUE(session.WaitForTextOnAnyRow(" Loading..."));  // the read waits for the writer now
  session.Resize(30, 100);                                  // SIGWINCH interrupts the read
  session.Resize(25, 80);
  ASSERT_EQ(write(writer, "\x5A\xA5", 2), 2);
  close(writer);
  // Loaded, and not a read error (which would end the program before any byte is written).
  std::vector<uint8_t> expected = before;
  expected[0x40] = 0x5A;
  expected[0x41] = 0xA5;
  EXPECT_TRUE(session.WaitFor([&] { return Memory() == expected; }));
}

TEST_F(OddFiles, ASaveThatCannotBeWrittenWholeIsAWriteErrorAndLeavesNoFile) {
  // A file size limit makes the write fail part way (SIGXFSZ ignored, so it fails as EFBIG);
  // should the program hang on the failure, timeout ends it.
  EXPECT_EQ(Shell("trap \"\" XFSZ; ulimit -f 8; timeout 30 $KAVLO saved --save 0 1FFFF"), 101);
  std::ifstream out(Path("out.txt"));
  std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(" Disk Write Error"), std::string::npos) << text;
  for (const auto& entry : std::filesystem::directory_iterator(files.dir)) {
    EXPECT_EQ(entry.path().filename().string().find("saved"), std::string::npos) << entry.path();
  }
}

TEST_F(OddFiles, ASaveOntoAReadOnlyFileSystemIsWriteProtected) {
  // A read-only mount needs a mount namespace of its own: unshare gives one without privileges
  // where user namespaces are allowed.
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no user namespaces";
  EXPECT_EQ(Shell("mkdir ro && unshare -rm sh -c \"mount -t tmpfs -o ro none ro && cd ro && "
                  "\\\"$KAVLO\\\" saved --save 0 1F\""),
            150);
  std::ifstream out(Path("out.txt"));
  std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(" Disk Is Write Protected"), std::string::npos) << text;
}

// The meaning a fatal I/O error names after its code ("kavlo: I/O error 101 (disk write error)").
TEST(IoCodes, EachCodeNamesItsMeaning) {
  for (const auto& [code, meaning] :
       std::vector<std::pair<uint16_t, std::string>>{{2, "file not found"},
                                                     {3, "path not found"},
                                                     {4, "too many open files"},
                                                     {5, "file access denied"},
                                                     {6, "invalid file handle"},
                                                     {100, "disk read error"},
                                                     {101, "disk write error"},
                                                     {150, "disk is write protected"},
                                                     {152, "drive not ready"},
                                                     {7, "I/O error"},
                                                     {102, "I/O error"}}) {
    EXPECT_EQ(IoCodeMeaning(code), meaning) << code;
  }
}

// Where a path splits into its folder and its last name, for the system's calls and as typed.
TEST(Paths, SplitAtTheLastSlash) {
  struct Case {
    const char* path;
    const char* folder;  // as written
    const char* name;
    const char* call;  // the folder for the system's calls
  };
  for (const Case& c : {Case{"a.bin", "", "a.bin", "."}, Case{"/a.bin", "/", "a.bin", "/"},
                        Case{"roms/a.bin", "roms/", "a.bin", "roms"},
                        Case{"/x/roms/", "/x/roms/", "", "/x/roms"}, Case{"", "", "", "."}}) {
    PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.folder, c.folder) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(FolderOfPath(c.path), c.call) << c.path;
  }
}

// The menu program's Save, in a pseudo-terminal, into a file that cannot hold the range.
class OddSaveTargets : public OddFiles {
 protected:
  // File, Save of start..end into name; waits for the first reply of the dialog.
  void Save(PtySession& session, const std::string& name) {
    ASSERT_TRUE(session.WaitForText(3, "Help"));
    session.Send("\x1b[C\r\x1b[B\r");  // File, Save
    ASSERT_TRUE(session.WaitForText(10, " Start Address :"));
    session.Send("0\r1FFFF\r" + name + "\r");
  }
};

TEST_F(OddSaveTargets, AFifoOrADeviceIsRefusedAndNothingHangs) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  for (const char* target : {"fifo", "/dev/null", "/dev/full"}) {
    PtySession session({}, {"KAVLO_PORTS=sim:" + memory});
    Save(session, target);
    ASSERT_TRUE(session.WaitForText(10, " \"" + std::string(target) + "\" is exist")) << target;
    session.Send("y");
    EXPECT_TRUE(session.WaitForText(10, " File Access Denied")) << target;
    EXPECT_TRUE(session.WaitForText(11, " Strike any key..."));
  }
  int reader = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  char byte = 0;
  EXPECT_EQ(read(reader, &byte, 1), 0);  // nothing went into the FIFO
  close(reader);
  EXPECT_EQ(Memory(), before);
}

}  // namespace
}  // namespace kavlo::test
