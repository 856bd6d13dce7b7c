// The File menu in a real pseudo-terminal: load, fill and save through the dialogs, and the
// shell, after which the screen is cell for cell what it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

const char* const Right = "\x1b[C";
const char* const Down = "\x1b[B";

// The program runs in the temporary directory, where the dialogs' short names point.
struct FileMenuProgram : ::testing::Test {
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::filesystem::path home = std::filesystem::current_path();
  void SetUp() override { std::filesystem::current_path(files.dir); }
  void TearDown() override { std::filesystem::current_path(home); }
  std::vector<std::string> Env(const std::string& shell = "/bin/sh") {
    return {"KAVLO_PORTS=sim:" + memory, "SHELL=" + shell};
  }
  // The File menu with Shell highlighted: its help line, the last row that frame changes.
  static bool OnShell(PtySession& session) {
    return session.WaitForText(24, " : Shell to DOS" + std::string(61, ' '));
  }
  std::vector<std::string> Screen(PtySession& session) {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) {
      std::string cells = session.Row(row);
      for (int x = 1; x <= 80; ++x) {
        TerminalCell c = session.Cell(x, row);
        cells += static_cast<char>('a' + c.foreground) +
                 std::string(1, static_cast<char>('a' + c.background));
      }
      rows.push_back(cells);
    }
    return rows;
  }
};

TEST_F(FileMenuProgram, LoadFillAndSaveThroughTheDialogs) {
  std::vector<uint8_t> image = RandomBytes(600, 5);
  files.WriteFile("image.bin", image);
  PtySession session({}, Env());
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  session.Send(std::string(Right) + "\r\r");  // File, Load
  ASSERT_TRUE(session.WaitForText(10, " FILE NAME :"));
  session.Send("image.bin\r1000\r");
  ASSERT_TRUE(session.WaitForText(10, " FILE NAME :"));
  session.Send("\r");                             // an empty name closes the dialog; the menu waits
  session.Send(std::string(Down) + Down + "\r");  // Fill
  ASSERT_TRUE(session.WaitForText(10, "Start Address :"));
  session.Send("2000\r20FF\r5A\r\x1b");
  ASSERT_TRUE(session.WaitForTextGone(9, "FILL"));  // the fill done, Esc closed the dialog
  session.Send(std::string("\x1b[A") + "\r");       // Save
  ASSERT_TRUE(session.WaitForText(10, " Start Address :"));
  session.Send("1000\r1257\rsaved.bin\r");
  ASSERT_TRUE(session.WaitForTextGone(9, "SAVE to FILE"));  // written and closed
  session.Send("\x1b");  // close the File menu: the view shows the page of the fill
  ASSERT_TRUE(session.WaitForText(7, " 2000 5A 5A"));
  std::vector<uint8_t> mem = TestWorld::ReadFile(memory);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), mem.begin() + 0x1000));
  for (int a = 0x2000; a <= 0x20FF; ++a) ASSERT_EQ(mem[a], 0x5A);
  EXPECT_TRUE(TestWorld::ReadFile((files.dir / "saved.bin").string()) == image);
}

// The Load dialog reads a FIFO to its end before it takes the emulator: another kavlo loads
// while it waits, and what the FIFO holds tells its format. An image that does not fit is
// refused before a byte is written.
TEST_F(FileMenuProgram, AFifoWaitsWithoutTheEmulatorAndAnImageThatDoesNotFitIsRefused) {
  ASSERT_EQ(mkfifo((files.dir / "fifo").c_str(), 0644), 0);
  files.WriteFile("one.bin", std::vector<uint8_t>{0x42});
  files.WriteFile("big.bin", RandomBytes(0x20001, 6));
  PtySession session({}, Env());
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  session.Send(std::string(Right) + "\r\r");  // File, Load
  ASSERT_TRUE(session.WaitForText(10, " FILE NAME :"));
  session.Send("fifo\r40\r");
  ASSERT_TRUE(session.WaitForText(12, " Waiting for data (Esc gives up)"));
  pid_t other = StartKavlo({"one.bin", "100"}, {"KAVLO_PORTS=sim:" + memory}, files.dir);
  bool held = WaitUntilBlockedIn(other, {SYS_flock, SYS_fcntl});  // false once it has ended
  if (held) kill(other, SIGKILL);
  EXPECT_FALSE(held) << "the command line waits for the emulator";
  EXPECT_EQ(WaitForKavlo(other), held ? 128 + SIGKILL : 0);
  int writer = open((files.dir / "fifo").c_str(), O_WRONLY | O_CLOEXEC);
  std::string records = ":0100100011DE\r\n:00000001FF\r\n";  // Intel HEX, the file type Bin
  ASSERT_EQ(write(writer, records.data(), records.size()), static_cast<ssize_t>(records.size()));
  close(writer);
  ASSERT_TRUE(session.WaitFor([&] { return TestWorld::ReadFile(memory)[0x50] == 0x11; }));
  ASSERT_TRUE(session.WaitForText(10, " FILE NAME :"));
  std::vector<uint8_t> before = TestWorld::ReadFile(memory);
  EXPECT_EQ(before[0x100], 0x42);
  session.Send("big.bin\r0\r");
  EXPECT_TRUE(session.WaitForText(10, " Does not fit the 128 KB: nothing loaded"));
  EXPECT_TRUE(session.WaitForText(11, "   1 byte wraps onto its own at 00000"));
  EXPECT_TRUE(session.WaitForText(12, " FILE NAME :"));
  EXPECT_TRUE(TestWorld::ReadFile(memory) == before);
}

TEST_F(FileMenuProgram, AFatalReadErrorGivesTheTerminalBackFirst) {
  PtySession session({}, Env());
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  session.Send(std::string(Right) + "\r\r");  // File, Load
  ASSERT_TRUE(session.WaitForText(10, " FILE NAME :"));
  session.Send("/proc/self/mem\r0\r");
  EXPECT_EQ(session.WaitForExit(), 100);
  termios after = session.Modes();
  EXPECT_EQ(after.c_lflag, session.ModesBefore().c_lflag);
  bool reported = false;
  for (int row = 1; row <= 25; ++row) {
    reported = reported || session.Row(row).find("kavlo: I/O error 100") != std::string::npos;
  }
  EXPECT_TRUE(reported);
}

TEST_F(FileMenuProgram, ShellRunsAndTheScreenComesBackExactly) {
  std::string marker = (files.dir / "marker").string();
  std::string script = (files.dir / "shell.sh").string();
  // The shell waits for a line, so that the screen it was started on can be read, and notes the
  // terminal's settings it got.
  std::ofstream(script) << "#!/bin/sh\nread line\nstty -a > '" << marker << "'\n";
  chmod(script.c_str(), 0755);
  PtySession session({}, Env(script));
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  session.Send(std::string(Right) + "\r" + Down + Down + Down);  // File, onto Shell
  ASSERT_TRUE(OnShell(session));
  std::vector<std::string> before = Screen(session);
  session.Send("\r");
  // The shell starts on a cleared screen that holds the way back on its first line alone.
  std::string notice = "Exit Return to KAVLO...";
  ASSERT_TRUE(session.WaitFor([&] {
    return session.Row(1) == notice + std::string(80 - notice.size(), ' ') &&
           session.Row(3) == std::string(80, ' ');
  })) << session.Row(1);
  session.Send("\n");
  // Back from the shell: the program has taken the terminal a second time.
  ASSERT_TRUE(session.WaitFor([&] { return session.AlternateScreenEntries() == 2; }));
  // The user's own settings: flow control and the quit character, which the program turns off.
  std::stringstream modes;
  modes << std::ifstream(marker).rdbuf();
  EXPECT_NE(modes.str().find("quit = ^\\;"), std::string::npos) << modes.str();
  EXPECT_NE(modes.str().find(" ixon"), std::string::npos) << modes.str();
  EXPECT_TRUE(session.WaitFor([&] { return Screen(session) == before; }));
  EXPECT_TRUE(session.WaitFor([&] { return !session.CursorVisible(); }));  // hidden again
  session.Send("\x1b[A\r");  // the menu still answers: Fill opens
  EXPECT_TRUE(session.WaitForText(9, "FILL"));
}

TEST_F(FileMenuProgram, AShellThatCannotStartLeavesTheProgramIntact) {
  PtySession session({}, Env((files.dir / "no-such-shell").string()));
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  session.Send(std::string(Right) + "\r" + Down + Down + Down);
  ASSERT_TRUE(OnShell(session));
  std::vector<std::string> before = Screen(session);
  session.Send("\r");
  // The shell tried: the program has given the terminal up and taken it back.
  ASSERT_TRUE(session.WaitFor([&] { return session.AlternateScreenEntries() == 2; }));
  EXPECT_TRUE(session.WaitFor([&] { return Screen(session) == before; }));
  session.Send("\x1b");
  session.Send(std::string(Right) + Right + Right + "\r");  // to Quit
  EXPECT_EQ(session.WaitForExit(), 0);
}

}  // namespace
}  // namespace kavlo::test
