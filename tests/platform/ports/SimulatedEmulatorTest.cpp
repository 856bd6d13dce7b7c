// The simulated emulator's memory file through the real binary: made whole and at once, taken by
// one program at a time for each operation, errors that name their cause, and a file that another
// program cuts short or deletes ends the program with a message, the terminal given back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"
#include "platform/ports/SimulatedEmulator.h"

namespace kavlo::test {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MemoryFile : public ::testing::Test {
 protected:
  TestWorld files{0};
  std::string memory = Path("memory.bin");
  std::vector<uint8_t> before = RandomBytes(0x20000, 31);

  void SetUp() override { files.WriteFile("f", std::vector<uint8_t>{1, 2, 3}); }
  std::string Path(const std::string& name) { return (files.dir / name).string(); }
  Outcome Run(const std::string& ports, std::vector<std::string> env = {}) {
    env.push_back("KAVLO_PORTS=" + ports);
    return RunKavlo({"f"}, env, files.dir.string());
  }
  // Runs a shell line in the folder, kavlo named $KAVLO; its exit code.
  int Shell(const std::string& line) {
    std::string command =
        "cd '" + files.dir.string() + "' && KAVLO='" + KavloBinary() + "' sh -c '" + line + "'";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The names in the folder other than the test's own.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(files.dir)) {
      std::string name = entry.path().filename().string();
      if (name != "f" && name.rfind("out", 0) != 0 && name.rfind("err", 0) != 0 &&
          name.rfind("rc", 0) != 0) {
        names.push_back(name);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<uint8_t> Erased(const std::vector<uint8_t>& start) {
    std::vector<uint8_t> erased(0x20000, 0xFF);
    std::copy(start.begin(), start.end(), erased.begin());
    return erased;
  }
};

// A program that locks the memory file holds the emulator: a load waits for it with one note on
// stderr and goes on once it is free, and Ctrl-C gives the wait up with nothing written; the menu
// program waits in a box that Esc gives up, and shows the memory once it is free.
TEST_F(MemoryFile, AProgramThatLocksTheFileIsWaitedFor) {
  files.WriteFile("memory.bin", before);
  const std::vector<std::string> env = {"KAVLO_PORTS=sim:" + memory};
  const std::string note =
      "kavlo: waiting for the emulator: another program holds it; Ctrl-C gives up";
  int held = open(memory.c_str(), O_RDWR | O_CLOEXEC);  // not kavlo's: it would keep the lock
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  {
    PtySession load({Path("f")}, env);
    ASSERT_TRUE(load.WaitForTextOnAnyRow(note));
    load.Signal(SIGINT);
    EXPECT_EQ(load.WaitForExit(), 128 + SIGINT);
  }
  EXPECT_EQ(TestWorld::ReadFile(memory), before);
  {
    PtySession menu({}, env);
    ASSERT_TRUE(menu.WaitForTextOnAnyRow(" Waiting: another program holds it"));
    menu.Send("\x1b");
    ASSERT_TRUE(menu.WaitForText(3, "Help"));
    flock(held, LOCK_UN);
    char row[8];
    std::snprintf(row, sizeof row, " %02X %02X", before[0], before[1]);
    EXPECT_TRUE(menu.WaitForText(7, std::string(" 0000") + row));  // the view, once it is free
    ASSERT_EQ(flock(held, LOCK_EX), 0);
  }
  PtySession load({Path("f")}, env);
  ASSERT_TRUE(load.WaitForTextOnAnyRow(note));
  close(held);
  EXPECT_TRUE(load.WaitForTextOnAnyRow(" Loading...  Complete"));
  EXPECT_EQ(load.WaitForExit(), 0);
  std::vector<uint8_t> loaded = before;
  std::copy_n(std::vector<uint8_t>{1, 2, 3}.begin(), 3, loaded.begin());
  EXPECT_EQ(TestWorld::ReadFile(memory), loaded);
}

// Loads started at once on one emulator take it one after another, whichever makes the file.
TEST_F(MemoryFile, ConcurrentStartsOnAMissingFileAllLoadOneAfterAnother) {
  std::string script =
      "for i in $(seq 24); do ($KAVLO f >out$i 2>err$i; echo $? >rc$i) & done; wait";
  ASSERT_EQ(Shell("KAVLO_PORTS=sim:" + memory + " && export KAVLO_PORTS && " + script), 0);
  for (int i = 1; i <= 24; ++i) {
    std::string n = std::to_string(i);
    std::string err = ReadText(files.dir / ("err" + n));
    EXPECT_EQ(ReadText(files.dir / ("rc" + n)), "0\n") << err;
    EXPECT_TRUE(Contains(ReadText(files.dir / ("out" + n)), "  Complete")) << n;
    // A wait is told in one line (the one that makes the file, or has just taken the emulator,
    // may not have said who it is yet).
    EXPECT_TRUE(err.empty() || (err.rfind("kavlo: waiting for the emulator: ", 0) == 0 &&
                                std::count(err.begin(), err.end(), '\n') == 1))
        << err;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"memory.bin"});  // no half-made file left
  EXPECT_EQ(TestWorld::ReadFile(memory), Erased({1, 2, 3}));
}

TEST_F(MemoryFile, SettingsAreCheckedWholeAndErrorsNameTheirCause) {
  fs::create_symlink(Path("gone.bin"), Path("dangling.bin"));
  struct Case {
    std::string ports;
    std::string cause;  // a part of the one line on stderr
  };
  for (const Case& c : {
           Case{"sim:" + Path("dangling.bin"),
                "it is a symbolic link to '" + Path("gone.bin") + "', which does not exist"},
           Case{"sim:" + Path("nodir/m.bin"), "the folder '" + Path("nodir") + "' does not exist"},
           Case{"sim:" + Path("mem") + ",x.bin", "unknown entry 'x.bin'"},
           Case{"sim:" + Path("new/dirs/m.bin") + ",bogus", "unknown entry 'bogus'"},
           Case{"sim:" + Path("mem") + ",parport97", "no printer port 'parport97'"},
           Case{"sim:/dev/zero", "it is not a plain file"},
           Case{"sim:" + Path("m.bin") + ",none,none,none",
                "KAVLO_PORTS names more than three ports (LPT1, LPT2, LPT3)"},
       }) {
    Outcome o = Run(c.ports);
    EXPECT_EQ(o.code, 1) << c.ports;
    EXPECT_EQ(o.out, "") << c.ports;
    EXPECT_TRUE(Contains(o.err, c.cause)) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    EXPECT_EQ(Names(), (std::vector<std::string>{"dangling.bin"})) << c.ports;  // nothing made
  }
}

TEST_F(MemoryFile, OnlyTheDefaultFileMakesItsFolders) {
  struct Case {
    std::vector<std::string> env;
    std::string made;
  };
  for (const Case& c :
       {Case{{"XDG_STATE_HOME=" + Path("state")}, "state/kavlo/emulator.bin"},
        Case{{"XDG_STATE_HOME", "HOME=" + Path("home")}, "home/.local/state/kavlo/emulator.bin"}}) {
    EXPECT_EQ(Run("sim", c.env).code, 0) << c.made;
    EXPECT_EQ(TestWorld::ReadFile(Path(c.made)), Erased({1, 2, 3})) << c.made;
  }
}

TEST(DefaultMemoryFile, WithoutHomeTheHomeFolderComesFromThePasswordDatabase) {
  std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  std::string state = std::getenv("XDG_STATE_HOME") != nullptr ? std::getenv("XDG_STATE_HOME") : "";
  unsetenv("HOME");
  unsetenv("XDG_STATE_HOME");
  std::string error;
  const passwd* user = getpwuid(getuid());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(DefaultEmulatorPath(error),
            std::string(user->pw_dir) + "/.local/state/kavlo/emulator.bin");
  EXPECT_EQ(error, "");
  if (getuid() == 0) {  // a user the password database does not know: a clear refusal
    pid_t child = fork();
    if (child == 0) {
      std::string refused;
      bool ok = setuid(54321) == 0 && getpwuid(54321) == nullptr &&
                DefaultEmulatorPath(refused).empty() && Contains(refused, "set HOME");
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
  if (!state.empty()) setenv("XDG_STATE_HOME", state.c_str(), 1);
}

TEST_F(MemoryFile, BlocksAreGivenBeforeMappingAndAFullDiskIsAClearError) {
  // A file size limit below 128 KiB, with its signal ending a program as it does by default or
  // ignored: the write error, and no half-made file left.
  for (std::string signal : {"", "trap \"\" XFSZ; "}) {
    std::string limited =
        signal + "ulimit -f 64; KAVLO_PORTS=sim:" + memory + " exec $KAVLO f >out 2>err";
    EXPECT_EQ(Shell(limited), 1) << signal;
    EXPECT_EQ(ReadText(files.dir / "err"), "kavlo: cannot use '" + memory +
                                               "' as the simulated emulator's memory: cannot "
                                               "create it: File too large\n");
    EXPECT_EQ(Names(), std::vector<std::string>{});
  }
  // A sparse file of the right size gets its blocks when it is opened.
  { std::ofstream(memory).close(); }
  ASSERT_EQ(truncate(memory.c_str(), 0x20000), 0);
  EXPECT_EQ(Run("sim:" + memory).code, 0);
  struct stat info {};
  stat(memory.c_str(), &info);
  EXPECT_GE(info.st_blocks * 512, 0x20000);
  std::vector<uint8_t> expected(0x20000, 0);
  expected[0] = 1, expected[1] = 2, expected[2] = 3;
  EXPECT_EQ(TestWorld::ReadFile(memory), expected);
}

// The program in a pseudo-terminal; the memory file changes under it.
class MemoryFileUnderTheProgram : public MemoryFile {
 protected:
  void SetUp() override {
    MemoryFile::SetUp();
    files.WriteFile("memory.bin", before);
  }
  // The exit code, and whether the terminal is given back and the message is on the screen.
  void ExpectEnd(PtySession& session, const std::string& message) {
    EXPECT_EQ(session.WaitForExit(), 1);
    EXPECT_EQ(session.Modes().c_lflag, session.ModesBefore().c_lflag);
    std::string screen;  // the rows joined, so that a long line is found where it wraps
    for (int row = 1; row <= 25; ++row) screen += session.Row(row);
    EXPECT_TRUE(Contains(screen, message)) << message;
  }
};

// The load goes at a millisecond a register access: it is under way when the file is cut.
TEST_F(MemoryFileUnderTheProgram, CutShortDuringACommandLineLoad) {
  files.WriteFile("image.bin", RandomBytes(1024, 3));
  PtySession session({Path("image.bin")}, {"KAVLO_PORTS=sim:" + memory + "@1ms"});
  ASSERT_TRUE(session.WaitForText(9, " Loading..."));
  ASSERT_EQ(truncate(memory.c_str(), 0), 0);
  ExpectEnd(session, "kavlo: the simulated emulator's memory file '" + memory +
                         "' was cut to 0 bytes by another program");
  EXPECT_EQ(session.Row(10).rfind("kavlo: ", 0), 0u) << session.Row(10);  // on a line of its own
  EXPECT_FALSE(session.PenBlinks());
}

TEST_F(MemoryFileUnderTheProgram, CutShortOrDeletedInTheMenuProgram) {
  struct Case {
    std::string keys;  // to the place where the file is changed
    std::string waitFor;
    bool deleted;
    std::string next;  // the key after the change
    std::string message;
  };
  std::string cut = "' was cut to 0 bytes by another program";
  std::string gone = "' was deleted; what is written to the emulator now is lost";
  for (const Case& c : {Case{"", "Help", false, "\r", cut}, Case{"", "Help", true, "\r", gone},
                        Case{"\x1b[C\x1b[C\r", "Alt-A", false, "\x1b[6~", cut},
                        Case{"\x1b[C\r", " : Load file", true, "\r", gone}}) {
    files.WriteFile("memory.bin", before);
    PtySession session({}, {"KAVLO_PORTS=sim:" + memory});
    ASSERT_TRUE(session.WaitForText(3, "Help"));
    session.Send(c.keys);
    ASSERT_TRUE(session.WaitForText(c.waitFor == "Help" ? 3 : 24, c.waitFor)) << c.waitFor;
    ASSERT_EQ(c.deleted ? unlink(memory.c_str()) : truncate(memory.c_str(), 0), 0);
    session.Send(c.next);
    ExpectEnd(session,
              "the simulated emulator's memory file '" + memory + (c.deleted ? gone : cut));
  }
}

// The memory file and the emulator's record, by any of their names: no save replaces them.
TEST_F(MemoryFileUnderTheProgram, SaveIntoTheMemoryFileOrARecordIsRefused) {
  std::vector<std::string> env = {"KAVLO_PORTS=sim:" + memory,
                                  "KAVLO_RECORD_DIR=" + Path("records")};
  ASSERT_EQ(RunKavlo({"f"}, env, files.dir.string()).code, 0);  // the record is made
  before = TestWorld::ReadFile(memory);
  fs::path record;
  for (const auto& entry : fs::directory_iterator(Path("records"))) {
    if (entry.is_regular_file() && entry.file_size() > 0x20000) record = entry.path();
  }
  ASSERT_FALSE(record.empty());
  struct stat made {};
  ASSERT_EQ(stat(record.c_str(), &made), 0);
  fs::create_symlink(memory, Path("link.bin"));
  fs::create_hard_link(memory, Path("hard.bin"));
  fs::create_symlink(record, Path("rec.lnk"));
  fs::create_hard_link(record, Path("rec.hard"));
  fs::path home = fs::current_path();
  fs::current_path(files.dir);  // the dialog's name field is short
  const std::string memoryRefusal = " Not saved: that file is the emulator's memory";
  const std::string recordRefusal = " Not saved: that file is an emulator's record";
  for (const auto& [name, refusal] :
       std::vector<std::pair<std::string, std::string>>{{"memory.bin", memoryRefusal},
                                                        {"./link.bin", memoryRefusal},
                                                        {"hard.bin", memoryRefusal},
                                                        {"rec.lnk", recordRefusal},
                                                        {"rec.hard", recordRefusal}}) {
    PtySession session({}, env);
    ASSERT_TRUE(session.WaitForText(3, "Help"));
    session.Send("\x1b[C\r\x1b[B\r");  // File, Save
    ASSERT_TRUE(session.WaitForText(10, " Start Address :"));
    session.Send("0\r1FFFF\r" + name + "\r");
    EXPECT_TRUE(session.WaitForText(10, refusal)) << name;
    EXPECT_TRUE(session.WaitForText(11, " Strike any key..."));
  }
  fs::current_path(home);
  EXPECT_EQ(TestWorld::ReadFile(memory), before);
  struct stat after {};
  EXPECT_TRUE(stat(record.c_str(), &after) == 0 && after.st_ino == made.st_ino &&
              after.st_size == made.st_size);
}

}  // namespace
}  // namespace kavlo::test
