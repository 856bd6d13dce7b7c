// Files that are not plain files, pipes and long names, through the real binary: nothing hangs,
// nothing is loaded from or saved to what cannot hold an image, and a name is taken whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"
#include "platform/files/Files.h"
#include "platform/files/Folders.h"

namespace kavlo::test {
namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A Unix socket bound at path; its descriptor.
int BindSocket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  return fd;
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
  std::string kavloPath = KavloBinary();
  // Runs a shell line in the folder, kavlo named $KAVLO; its exit code.
  int Shell(const std::string& line) {
    std::string command = "cd '" + files.dir.string() + "' && KAVLO='" + kavloPath +
                          "' KAVLO_PORTS='sim:" + memory + "' sh -c '" + line +
                          "' >out.txt 2>err.txt";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::vector<uint8_t> Memory() { return TestWorld::ReadFile(memory); }
  std::string Text(const std::string& name) {
    std::ifstream in(Path(name));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Run before kavlo in a shell line: as root, the checks of what a user may write would pass
  // for everything, so kavlo runs as an ordinary user, who may use the folder, and runs a copy
  // of kavlo that user reaches.
  std::string AsUser() {
    if (geteuid() != 0) return "";
    chmod(files.dir.c_str(), 0777);
    kavloPath = KavloForAnyUser();
    return "setpriv --reuid 65534 --regid 65534 --clear-groups ";
  }
  size_t Entries() {
    auto all = std::filesystem::directory_iterator(files.dir);
    return static_cast<size_t>(std::distance(begin(all), end(all)));
  }
};

TEST_F(OddFiles, WhatCannotHoldAnImageIsNeverLoadedAndNothingWaits) {
  int bound = BindSocket(Path("sock"));
  struct Case {
    std::string file;
    std::string outcome;
    int code;
  };
  for (const Case& c : {Case{"/dev/zero", " File Access Denied\n\n", 5},
                        Case{"/dev/null", " File Access Denied\n\n", 5},
                        Case{"sock", " File Access Denied\n\n", 5}}) {
    for (const char* type : {"-b", "-h"}) {
      Outcome o = Run({c.file, type});
      EXPECT_EQ(o.code, c.code) << c.file << type;
      if (std::string(type) == "-b") {
        EXPECT_TRUE(EndsWith(o.out, c.outcome)) << c.file << o.out;
      }
    }
  }
  EXPECT_EQ(Memory(), before);
  close(bound);
}

// A file another program holds a write lease on (as a file server does) cannot be opened
// without waiting for it to give the lease up: the open, which never waits, is refused, and the
// load with it. The lease holder is told by SIGIO, which the test ignores.
TEST_F(OddFiles, AFileUnderAnotherProgramsLeaseIsAccessDenied) {
  std::string file = files.WriteFile("leased.bin", std::vector<uint8_t>(16, 0x5A));
  struct sigaction ignore {
  }, earlier{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGIO, &ignore, &earlier);
  int held = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  if (fcntl(held, F_SETLEASE, F_WRLCK) != 0) {
    close(held);
    sigaction(SIGIO, &earlier, nullptr);
    GTEST_SKIP() << "no lease can be taken here";
  }
  Outcome o = Run({file});
  fcntl(held, F_SETLEASE, F_UNLCK);
  close(held);
  sigaction(SIGIO, &earlier, nullptr);
  EXPECT_EQ(o.code, 5);
  EXPECT_TRUE(EndsWith(o.out, " File Access Denied\n\n")) << o.out;
  EXPECT_EQ(Memory(), before);
}

// Standard input that the caller opened for writing only cannot be read: an invalid handle.
TEST_F(OddFiles, AStandardInputOpenForWritingOnlyIsAnInvalidHandle) {
  files.WriteFile("in.bin", std::vector<uint8_t>(16, 0x5A));
  EXPECT_EQ(Shell("exec $KAVLO - 0>>in.bin"), 6);
  EXPECT_EQ(Text("err.txt"), "kavlo: I/O error 6 (invalid file handle)\n");
  EXPECT_EQ(Memory(), before);
}

// Opened before its writer comes, a FIFO waits for one, as cat does, and is read to its end.
TEST_F(OddFiles, AFifoWaitsForItsWriter) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  pid_t kavlo = StartKavlo({"fifo", "10"}, {"KAVLO_PORTS=sim:" + memory}, files.dir.string());
  // A writer's open succeeds once kavlo holds the FIFO open for reading; a kavlo that took the
  // FIFO for an empty file ends instead.
  int writer = -1;
  int status = 0;
  while (writer < 0 && waitpid(kavlo, &status, WNOHANG) == 0) {
    writer = open(Path("fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0) sched_yield();
  }
  ASSERT_GE(writer, 0) << "kavlo ended before a writer came";
  std::vector<uint8_t> image = RandomBytes(70000, 4);  // more than the FIFO holds at once
  fcntl(writer, F_SETFL, 0);
  ASSERT_EQ(write(writer, image.data(), image.size()), static_cast<ssize_t>(image.size()));
  close(writer);
  EXPECT_EQ(WaitForKavlo(kavlo), 0);
  std::vector<uint8_t> expected = before;
  std::copy(image.begin(), image.end(), expected.begin() + 0x10);
  EXPECT_TRUE(Memory() == expected);
}

// The FIFO is read to its end before the load begins: the wait for its writer comes first.
TEST_F(OddFiles, CtrlCEndsTheWaitForAWriterWithTheTerminalGivenBack) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  PtySession session({Path("fifo")}, {"KAVLO_PORTS=sim:" + memory});
  ASSERT_TRUE(WaitUntilBlockedIn(session.Process(), {SYS_poll, SYS_ppoll}));
  session.Send("\x03");
  EXPECT_EQ(session.WaitForExit(), 128 + SIGINT);
  EXPECT_FALSE(session.PenBlinks());
  EXPECT_EQ(Memory(), before);
}

TEST_F(OddFiles, APipeWithAWriterIsReadToItsEnd) {
  std::string hex = ":0400100001020304E2\r\n:00000001FF\r\n";
  files.WriteFile("app.hex", hex);
  std::vector<uint8_t> image = RandomBytes(3000, 8);
  files.WriteFile("app.bin", image);
  for (const char* line : {"$KAVLO /dev/stdin -h < app.hex", "cat app.hex | $KAVLO /dev/stdin -h",
                           "cat app.bin | $KAVLO /dev/stdin 100"}) {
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
  // A writer slow to begin: kavlo already waits for the pipe when the image comes.
  files.WriteFile("memory.bin", before);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  pid_t kavlo = StartKavlo({"/dev/stdin", "100"}, {"KAVLO_PORTS=sim:" + memory}, "", ends[0]);
  close(ends[0]);
  EXPECT_TRUE(WaitUntilBlockedIn(kavlo, {SYS_read, SYS_poll, SYS_ppoll}));
  EXPECT_EQ(write(ends[1], image.data(), image.size()), static_cast<ssize_t>(image.size()));
  close(ends[1]);
  EXPECT_EQ(WaitForKavlo(kavlo), 0);
  std::vector<uint8_t> expected = before;
  std::copy(image.begin(), image.end(), expected.begin() + 0x100);
  EXPECT_TRUE(Memory() == expected);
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
  ASSERT_TRUE(session.WaitForTextOnAnyRow(" Waiting for data"));  // for the writer, now
  session.Resize(30, 100);                                        // SIGWINCH interrupts the read
  session.Resize(25, 80);
  ASSERT_EQ(write(writer, "\x5A\xA5", 2), 2);
  close(writer);
  // Loaded, and not a read error (which would end the program before any byte is written).
  std::vector<uint8_t> expected = before;
  expected[0x40] = 0x5A;
  expected[0x41] = 0xA5;
  EXPECT_TRUE(session.WaitFor([&] { return Memory() == expected; }));
}

// In the menu program keys stay alive while a load waits for a pipe's data: a key of no meaning
// gets the bell, and Esc gives the load up, whether a writer holds the FIFO open and sends
// nothing or none has come yet, for a binary and a text-record load.
TEST_F(OddFiles, EscGivesUpALoadThatWaitsForData) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  for (auto [writer, hex] : {std::pair{true, false}, {false, false}, {true, true}}) {
    int silent = writer ? open(Path("fifo").c_str(), O_RDWR | O_CLOEXEC) : -1;
    PtySession session({}, {"KAVLO_PORTS=sim:" + memory});
    ASSERT_TRUE(session.WaitForText(3, "Help"));
    if (hex) {
      session.Send("\x1b[D\x1b[D\r\x1b[B\x1b[B\r");  // Option, the file type stepped
      ASSERT_TRUE(session.WaitForText(8, " Intel     Hex "));
      session.Send("\x1b");
      ASSERT_TRUE(session.WaitForTextGone(8, " Intel     Hex "));
      session.Send("\x1b[D\x1b[D\r\r");  // File, Load
    } else {
      session.Send("\x1b[C\r\r");  // File, Load
    }
    ASSERT_TRUE(session.WaitForText(10, " FILE NAME :"));
    session.Send("fifo\r40\r");
    ASSERT_TRUE(session.WaitForText(12, " Waiting for data (Esc gives up)"));
    int bells = session.Bells();
    session.Send("x");
    EXPECT_TRUE(session.WaitFor([&] { return session.Bells() == bells + 1; })) << writer;
    session.Send("\x1b");
    EXPECT_TRUE(session.WaitForText(11, " Load given up (Esc) while waiting for data")) << writer;
    EXPECT_TRUE(session.WaitForText(12, " FILE NAME :")) << writer;
    if (silent >= 0) close(silent);
  }
  EXPECT_EQ(Memory(), before);
}

TEST_F(OddFiles, ASaveThatCannotBeWrittenWholeIsAWriteErrorAndLeavesNoFile) {
  // A file size limit makes the write fail part way, with SIGXFSZ ignored or as it comes (it
  // would end the program); should the program hang on the failure, timeout ends it.
  for (const char* trap : {"trap \"\" XFSZ; ", ""}) {
    EXPECT_EQ(Shell(std::string(trap) + "ulimit -f 8; timeout 30 $KAVLO saved --save 0 1FFFF"), 101)
        << trap;
    EXPECT_NE(Text("out.txt").find(" Disk Write Error"), std::string::npos) << Text("out.txt");
    for (const auto& entry : std::filesystem::directory_iterator(files.dir)) {
      EXPECT_EQ(entry.path().filename().string().find("saved"), std::string::npos) << entry.path();
    }
  }
  // A full disk, where standard output is the file written.
  EXPECT_EQ(Shell("$KAVLO - --save 0 1FFFF >/dev/full"), 101);
  EXPECT_NE(Text("err.txt").find(" Disk Write Error"), std::string::npos) << Text("err.txt");
}

// An ending signal while the new file has its temporary name: the save goes on to its end
// first, and then the signal ends the program. strace sends it as the new file is flushed.
TEST_F(OddFiles, AnEndingSignalDuringASaveLeavesNoTemporaryFile) {
  if (std::system("strace -o /dev/null true 2>/dev/null") != 0) GTEST_SKIP() << "no strace";
  files.WriteFile("saved", std::string("old"));
  Shell(":");  // its output files, there before and after
  size_t entries = Entries();
  EXPECT_EQ(Shell("strace -o /dev/null -e trace=fsync -e inject=fsync:signal=SIGTERM "
                  "$KAVLO saved --save 0 1FFFF"),
            128 + SIGTERM);
  EXPECT_EQ(Entries(), entries);
  EXPECT_TRUE(TestWorld::ReadFile(Path("saved")) == before);
}

TEST_F(OddFiles, OnlyAPlainFileTheUserCouldWriteIsReplaced) {
  std::string user = AsUser();
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0666), 0);
  std::filesystem::create_symlink("fifo", Path("to-fifo"));
  int bound = BindSocket(Path("sock"));
  files.WriteFile("read-only", std::string("kept"));
  chmod(Path("read-only").c_str(), 0444);
  std::filesystem::create_symlink("loop", Path("loop"));
  std::filesystem::create_symlink("loop-b", Path("loop-a"));
  std::filesystem::create_symlink("loop-a", Path("loop-b"));
  std::filesystem::create_symlink("made/new.bin", Path("dangling"));
  std::filesystem::create_directory(Path("made"));
  chmod(Path("made").c_str(), 0777);
  std::filesystem::create_symlink("nowhere/new.bin", Path("no-folder"));
  struct Case {
    std::string target;
    int code;
    std::string outcome;
  };
  std::vector<Case> cases = {
      {"fifo", 5, " File Access Denied\n"},       {"to-fifo", 5, " File Access Denied\n"},
      {"sock", 5, " File Access Denied\n"},       {"read-only", 5, " File Access Denied\n"},
      {"loop", 3, " Path Not Found\n"},           {"loop-a", 3, " Path Not Found\n"},
      {"no-folder", 3, " Path Not Found\n"},      {"dangling", 0, " CRC-32 "},
      {"/dev/stdin", 5, " File Access Denied\n"},  // a pipe, by a link to no path
  };
  if (geteuid() == 0) {
    // A device node in the folder, which root could replace; and a file of root's, which the
    // user could replace (the folder is theirs to write) but not write in place.
    ASSERT_EQ(mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    files.WriteFile("roots", std::string("kept"));
    cases.push_back({"null", 5, " File Access Denied\n"});
    cases.push_back({"roots", 5, " File Access Denied\n"});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(Shell("echo | " + user + "$KAVLO " + c.target + " --save 0 F"), c.code) << c.target;
    EXPECT_NE(Text("out.txt").find(c.outcome), std::string::npos) << c.target << Text("out.txt");
  }
  struct stat info {};
  EXPECT_TRUE(lstat(Path("fifo").c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
  EXPECT_TRUE(lstat(Path("sock").c_str(), &info) == 0 && S_ISSOCK(info.st_mode));
  EXPECT_TRUE(geteuid() != 0 || (lstat(Path("null").c_str(), &info) == 0 && S_ISCHR(info.st_mode)));
  EXPECT_EQ(Text("read-only"), "kept");
  EXPECT_TRUE(geteuid() != 0 || Text("roots") == "kept");
  // The link to nothing made the file it names, and stays a link.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("dangling")));
  EXPECT_TRUE(TestWorld::ReadFile(Path("made/new.bin")) ==
              std::vector<uint8_t>(before.begin(), before.begin() + 16));
  close(bound);
}

// Memory that the user may only read can be compared and saved from; a load says why not.
TEST_F(OddFiles, AReadOnlyMemoryFileServesACompare) {
  std::string user = AsUser();
  chmod(memory.c_str(), user.empty() ? 0444 : 0644);
  files.WriteFile("part.bin", std::vector<uint8_t>(before.begin() + 0x100, before.begin() + 0x180));
  chmod(Path("part.bin").c_str(), 0644);
  EXPECT_EQ(Shell(user + "$KAVLO part.bin 100 --compare"), 0);
  EXPECT_NE(Text("out.txt").find(" The emulator holds the file\n"), std::string::npos);
  EXPECT_EQ(Shell(user + "$KAVLO part.bin 200"), 1);
  std::string out = Text("out.txt");  // what the console wrote comes out before the end
  EXPECT_EQ(out.substr(out.size() < 13 ? 0 : out.size() - 13), "\n Loading...\n") << out;
  EXPECT_EQ(Text("err.txt"),
            "kavlo: the simulated emulator's memory file '" + memory +
                "' is read-only: it can be compared and saved from, not written\n");
  EXPECT_EQ(Memory(), before);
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
  for (const Case& c :
       {Case{"a.bin", "", "a.bin", "."}, Case{"/a.bin", "/", "a.bin", "/"},
        Case{"roms/a.bin", "roms/", "a.bin", "roms"}, Case{"r/a.bin", "r/", "a.bin", "r"},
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

// What could not be written is refused before the question whether to overwrite it; a plain file
// is still asked about.
TEST_F(OddSaveTargets, AFifoOrADeviceIsRefusedAndNothingHangs) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  int bound = BindSocket(Path("sock"));
  for (const char* target : {"fifo", "/dev/null", "/dev/full", "sock"}) {
    PtySession session({}, {"KAVLO_PORTS=sim:" + memory});
    Save(session, target);
    EXPECT_TRUE(session.WaitForText(10, " File Access Denied")) << target;
    EXPECT_TRUE(session.WaitForText(11, " Strike any key..."));
    EXPECT_EQ(session.Received().find("is exist"), std::string::npos) << target;
  }
  files.WriteFile("plain", std::string("kept"));
  PtySession session({}, {"KAVLO_PORTS=sim:" + memory});
  Save(session, "plain");
  EXPECT_TRUE(session.WaitForText(10, " \"plain\" is exist Over write Y/N :"));
  session.Send("n");
  EXPECT_TRUE(session.WaitForTextGone(10, "is exist"));
  EXPECT_EQ(Text("plain"), "kept");
  int reader = open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  char byte = 0;
  EXPECT_EQ(read(reader, &byte, 1), 0);  // nothing went into the FIFO
  close(reader);
  close(bound);
  EXPECT_EQ(Memory(), before);
}

}  // namespace
}  // namespace kavlo::test
