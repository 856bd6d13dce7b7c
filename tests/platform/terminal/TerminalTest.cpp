// The real binary on a pseudo-terminal: the terminal is always given back, whatever ends the
// program; keys that the terminal itself would act on reach the program as keys; terminals
// without colours, without an alternate screen or too small still work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

struct Terminal : ::testing::Test {
  TestWorld files{0};
  std::vector<std::string> Env() {
    return {"KAVLO_PORTS=sim:" + (files.dir / "memory.bin").string()};
  }
};

void ExpectModesGivenBack(const PtySession& session) {
  termios before = session.ModesBefore(), after = session.Modes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cc[VQUIT], before.c_cc[VQUIT]);
  EXPECT_FALSE(session.OnAlternateScreen());
  EXPECT_TRUE(session.CursorVisible());
  EXPECT_FALSE(session.PenBlinks());
}

// The first row, from the top, that holds text, or 0.
int RowWith(const PtySession& session, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (session.Row(row).find(text) != std::string::npos) return row;
  }
  return 0;
}

bool WaitForRowWith(PtySession& session, const std::string& text) {
  return session.WaitFor([&] { return RowWith(session, text) != 0; });
}

bool WaitForBells(PtySession& session, int bells) {
  session.WaitFor([&] { return session.Bells() >= bells; });
  return session.Bells() == bells;
}

TEST_F(Terminal, GivenBackAfterEveryEndingSignal) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    PtySession session({}, Env());
    ASSERT_TRUE(session.WaitForText(3, "Help")) << signal;
    EXPECT_EQ(session.Modes().c_lflag & ICANON, 0u);  // taken over
    session.Signal(signal);
    EXPECT_EQ(session.WaitForExit(), 128 + signal);
    ExpectModesGivenBack(session);
  }
}

TEST_F(Terminal, WithKeysFromAPipeTheTerminalOnStandardOutputIsGivenBack) {
  std::string none;
  for (int signal : {SIGTERM, SIGINT}) {
    PtySession session({}, Env(), 25, 80, &none, true);
    ASSERT_TRUE(session.WaitForText(3, "Help")) << signal;
    EXPECT_EQ(session.Modes().c_lflag & ECHO, 0u);  // taken over
    session.Signal(signal);
    EXPECT_EQ(session.WaitForExit(), 128 + signal);
    ExpectModesGivenBack(session);
  }
}

TEST_F(Terminal, AnUnknownTerminalTypeIsAClearError) {
  std::vector<std::string> env = Env();
  env.push_back("TERM=no-such-terminal");
  PtySession session({}, env);
  EXPECT_EQ(session.WaitForExit(), 1);
  EXPECT_EQ(session.Row(1).find("kavlo: cannot use the terminal type 'no-such-terminal'"), 0u);
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(session.Row(row), std::string(80, ' '));
  ExpectModesGivenBack(session);
}

TEST_F(Terminal, EndOfPipedInputEndsCleanly) {
  std::string keys = "\x1b[C";  // one key, then the input ends
  PtySession session({}, Env(), 25, 80, &keys);
  EXPECT_EQ(session.WaitForExit(), 0);
  ExpectModesGivenBack(session);
}

TEST_F(Terminal, QuitGivesTheTerminalBackAndSaysTheSimulatorStoodIn) {
  PtySession session({}, {"KAVLO_PORTS", "XDG_STATE_HOME=" + (files.dir / "state").string()});
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  session.Send("\x1b[D\r");  // Left to Quit, Enter
  EXPECT_EQ(session.WaitForExit(), 0);
  ExpectModesGivenBack(session);
  std::string all;
  for (int row = 1; row <= 25; ++row) all += session.Row(row);
  if (all.find("simulated emulator") == std::string::npos)
    GTEST_SKIP() << "this machine has a port";
  EXPECT_NE(all.find((files.dir / "state/kavlo/emulator.bin").string().substr(0, 20)),
            std::string::npos);
}

TEST_F(Terminal, TerminalControlKeysAndKeysOfNoMeaningAreKeysAndNulIsNone) {
  PtySession session({}, Env());
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  termios modes = session.Modes();
  EXPECT_EQ(modes.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(modes.c_iflag & IXON, 0u);
  EXPECT_NE(modes.c_lflag & ISIG, 0u);  // Ctrl-C and Ctrl-Z keep their meaning
  // On the bar they do nothing; NUL then M is no Right, and the output keeps flowing. Alt with
  // an arrow, Shift-Tab and Ctrl-J are keys of no meaning there: no move, no Enter, no bell.
  session.Send(std::string("\x1c\x13\x11\0M", 5) + "\x1b[1;3C\x1b[1;3D\x1b[Z\n\x1b[C");
  ASSERT_TRUE(session.WaitForText(3, "File"));
  session.WaitFor([&] { return session.Cell(16, 3).background == 2; });
  EXPECT_EQ(session.Cell(16, 3).background, 2);  // File highlighted: one step from Help
  EXPECT_EQ(session.Cell(4, 3).background, 7);
  EXPECT_EQ(session.Bells(), 0);
  session.Send("\r\r");  // File, Load: the file name field
  ASSERT_TRUE(session.WaitForText(10, " FILE NAME :"));
  struct Case {
    std::string bytes;
    const char* what;
  };
  int bells = 0;
  for (const Case& c :
       {Case{"\x1c", "Ctrl-\\"}, Case{"\x13", "Ctrl-S"}, Case{"\x11", "Ctrl-Q"},
        Case{"\xc3\xa9", "e acute, two bytes"},
        Case{"\x1b"
             "1",
             "Alt-1"},
        Case{"\x1b"
             "\xc3\xa9",
             "Alt-e acute"},
        Case{"\x1b[Z", "Shift-Tab"}, Case{"\x1b[E", "keypad 5"}, Case{"\x1b[25~", "F13"},
        Case{"\x1b[1;3C", "Alt-Right"}, Case{"\x1b[6;3~", "Alt-PgDn"}, Case{"\n", "Ctrl-J"}}) {
    session.Send(c.bytes);
    EXPECT_TRUE(WaitForBells(session, ++bells)) << c.what << ": " << session.Bells();
  }
  session.Send(
      std::string("\0"
                  "7",
                  2));  // NUL is no key: the 7 is typed
  ASSERT_TRUE(session.WaitForText(10, " FILE NAME :7 ")) << session.Row(10);
  EXPECT_EQ(session.Bells(), bells);
  session.Send("\x1bOM");  // keypad Enter ends the field: the address comes next
  ASSERT_TRUE(session.WaitForText(11, " Start Address :")) << session.Row(11);
  session.Signal(SIGTERM);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  ExpectModesGivenBack(session);
}

// The load goes at the hardware's pace and more (a millisecond a register access): it is under
// way when the signal comes.
TEST_F(Terminal, SignalsDuringACommandLineLoadResetTheBlinkAndEndTheLine) {
  std::string image = files.WriteFile("image.bin", RandomBytes(1024, 7));
  struct Case {
    int signal;
    bool typed;  // Ctrl-C typed on the terminal, else sent
  };
  for (Case c : {Case{SIGINT, true}, Case{SIGTERM, false}, Case{SIGHUP, false}}) {
    PtySession session({image},
                       {"KAVLO_PORTS=sim:" + (files.dir / "memory.bin").string() + "@1ms"});
    ASSERT_TRUE(WaitForRowWith(session, "Loading...")) << c.signal;
    int row = RowWith(session, "Loading...");
    EXPECT_TRUE(session.PenBlinks()) << c.signal;
    if (c.typed) {
      session.Send("\x03");
    } else {
      session.Signal(c.signal);
    }
    EXPECT_EQ(session.WaitForExit(), 128 + c.signal);
    EXPECT_FALSE(session.PenBlinks()) << c.signal;
    // Ctrl-C's word stands on the next line, and the cursor below it.
    int below = row + 1;
    if (c.signal == SIGINT) {
      EXPECT_EQ(session.Row(row + 1).find("kavlo: load given up "), 0u) << session.Row(row + 1);
      while (session.Row(below) != std::string(80, ' ')) ++below;
    }
    EXPECT_EQ(session.Cursor(), std::make_pair(1, below)) << c.signal;
  }
}

// Whether the write that a traced process is about to make to its standard output holds text.
bool WriteHolds(pid_t pid, const __ptrace_syscall_info& call, const std::string& text) {
  if (call.entry.nr != SYS_write || call.entry.args[0] != STDOUT_FILENO) return false;
  std::string bytes(call.entry.args[2], '\0');
  iovec local{bytes.data(), bytes.size()};
  iovec remote{reinterpret_cast<void*>(call.entry.args[1]), bytes.size()};
  if (process_vm_readv(pid, &local, 1, &remote, 1, 0) < 0) return false;
  return bytes.find(text) != std::string::npos;
}

// Traces process pid from its system calls on, and where its first write of text to standard
// output has returned sends it signal and lets it go: the signal acts as the program leaves that
// write, before its next step, as it does when the scheduler takes the processor from the
// program there and the signal comes meanwhile. False when the process ends first.
bool SignalAsTheWriteReturns(pid_t pid, const std::string& text, int signal) {
  if (ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0)
    return false;
  ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr);
  bool inWrite = false;
  int pass = 0;  // a signal that stopped the process goes on to it
  while (true) {
    int status = 0;
    if (waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status)) return false;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info call{};
      ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call);
      if (call.op == PTRACE_SYSCALL_INFO_ENTRY) inWrite = WriteHolds(pid, call, text);
      if (call.op == PTRACE_SYSCALL_INFO_EXIT && inWrite) {
        kill(pid, signal);
        return ptrace(PTRACE_DETACH, pid, nullptr, nullptr) == 0;
      }
    } else if (status >> 16 == 0 && WSTOPSIG(status) != SIGTRAP) {
      pass = WSTOPSIG(status);
    }
    ptrace(PTRACE_SYSCALL, pid, nullptr, pass);
    pass = 0;
  }
}

// Ctrl-C just as the console's " Loading..." has gone out finds it sent: the text is not written
// again before Ctrl-C's word, which stands on the next line.
TEST_F(Terminal, CtrlCAsTheConsolesTextGoesOutFindsItSent) {
  std::string image = files.WriteFile("image.bin", RandomBytes(1024, 7));
  // The shell waits for a line of the test's before it runs kavlo, which is traced from its start.
  PtySession session({image}, {"KAVLO_PORTS=sim:" + (files.dir / "memory.bin").string() + "@1ms"},
                     25, 80, nullptr, false, {"/bin/sh", "-c", "read go; exec \"$0\" \"$@\""});
  ASSERT_TRUE(WaitUntilBlockedIn(session.Process(), {SYS_read}));
  session.Send("\n");
  ASSERT_TRUE(SignalAsTheWriteReturns(session.Process(), " Loading...", SIGINT));
  EXPECT_EQ(session.WaitForExit(), 128 + SIGINT);
  int row = RowWith(session, " Loading...");
  ASSERT_GT(row, 0);
  for (int other = row + 1; other <= 25; ++other)
    EXPECT_EQ(session.Row(other).find("Loading..."), std::string::npos) << other;
  EXPECT_EQ(session.Row(row + 1).find("kavlo: load given up before any byte of "), 0u)
      << session.Row(row + 1);
  int below = row + 1;
  while (session.Row(below) != std::string(80, ' ')) ++below;
  EXPECT_EQ(session.Cursor(), std::make_pair(1, below));
  EXPECT_FALSE(session.PenBlinks());
}

TEST_F(Terminal, AFatalErrorOfACommandLineLoadIsReportedOnALineOfItsOwn) {
  PtySession session({"/proc/self/mem"}, Env());
  EXPECT_EQ(session.WaitForExit(), 100);
  int row = RowWith(session, "kavlo: I/O error 100");
  ASSERT_GT(row, 1);
  EXPECT_EQ(session.Row(row).find("kavlo: I/O error 100"), 0u);
  EXPECT_NE(session.Row(row - 1).find(" Loading..."), std::string::npos);
  EXPECT_FALSE(session.PenBlinks());
}

TEST_F(Terminal, SigtermWhileTheShellRunsEndsBothAndGivesTheTerminalBack) {
  // An interactive bash with job control: it takes the terminal for its own process group.
  std::string pidFile = (files.dir / "shell.pid").string();
  std::string script = (files.dir / "shell.sh").string();
  std::ofstream(script) << "#!/bin/sh\necho $$ > '" << pidFile
                        << "'\nexec /bin/bash --norc --noprofile -i\n";
  chmod(script.c_str(), 0755);
  std::vector<std::string> env = Env();
  env.push_back("SHELL=" + script);
  env.push_back("PS1=kavlo-shell$ ");
  PtySession session({}, env);
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  session.Send("\x1b[C\r\x1b[B\x1b[B\x1b[B");  // File, onto Shell
  ASSERT_TRUE(session.WaitForText(24, " : Shell to DOS"));
  session.Send("\r");
  ASSERT_TRUE(WaitForRowWith(session, "kavlo-shell$"));
  pid_t shell = 0;
  std::ifstream(pidFile) >> shell;
  ASSERT_GT(shell, 0);
  session.Signal(SIGTERM);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  ExpectModesGivenBack(session);
  EXPECT_NE(kill(shell, 0), 0);  // the shell has ended, and was waited for
}

// The codes that give the terminal back after an ending signal go out past the library, which
// alone acts on their delays ("$<5>"): none may reach the terminal as text.
TEST_F(Terminal, DelaysInTheTerminalsCodesAreNeverSentAsText) {
  std::filesystem::path source = files.dir / "padded.src";
  std::ofstream(source) << "kavlo-padded|xterm with delays,\n"
                           "\tcnorm=\\E[?12l\\E[?25h$<3>, rmcup=\\E[?1049l$<5/>,\n"
                           "\tuse=xterm-256color,\n";
  std::filesystem::path database = files.dir / "terminfo";
  std::string compile = "tic -x -o '" + database.string() + "' '" + source.string() + "'";
  ASSERT_EQ(std::system(compile.c_str()), 0);
  std::vector<std::string> env = Env();
  env.push_back("TERMINFO=" + database.string());
  env.push_back("TERM=kavlo-padded");
  PtySession session({}, env);
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  session.Signal(SIGTERM);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  ExpectModesGivenBack(session);
  EXPECT_EQ(session.Received().find("$<"), std::string::npos) << session.Received();
}

TEST_F(Terminal, ATerminalThatCannotPlaceTheCursorIsRefusedLikeAnUnknownOne) {
  struct Case {
    const char* term;
    const char* message;
  };
  for (Case c :
       {Case{"dumb", "kavlo: the terminal type 'dumb' cannot move the cursor"},
        Case{"no-such-terminal", "kavlo: cannot use the terminal type 'no-such-terminal'"}}) {
    PtySession session({}, {"KAVLO_PORTS=sim:" + (files.dir / "memory.bin").string(),
                            std::string("TERM=") + c.term});
    EXPECT_EQ(session.WaitForExit(), 1) << c.term;
    EXPECT_EQ(session.Row(1).find(c.message), 0u) << session.Row(1);
    EXPECT_LT(session.BytesReceived(), 200) << c.term;  // no screen sent blind
    ExpectModesGivenBack(session);
  }
}

TEST_F(Terminal, WithoutAnAlternateScreenQuitLeavesTheScreenClear) {
  for (const char* term : {"linux", "vt100"}) {
    PtySession session({}, {Env()[0], std::string("TERM=") + term});
    ASSERT_TRUE(session.WaitForText(3, "Help")) << term;
    session.Send("\x1b[D\r");  // Left to Quit, Enter
    EXPECT_EQ(session.WaitForExit(), 0) << term;
    EXPECT_EQ(RowWith(session, "Help"), 0) << term;
    EXPECT_EQ(RowWith(session, "EPROM Emulator"), 0) << term;
    ExpectModesGivenBack(session);
  }
}

TEST_F(Terminal, WithoutColoursTheHighlightsStandOut) {
  PtySession session({}, {Env()[0], "TERM=vt100"});
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  // The bar: Help highlighted, plain and bold; File beside it in reverse.
  EXPECT_TRUE(session.WaitFor([&] {
    TerminalCell help = session.Cell(4, 3), file = session.Cell(16, 3);
    return !help.reverse && help.bold && file.reverse;
  })) << session.Row(3);
  session.Send("\x1b[C\r");  // File: Load highlighted over Save
  EXPECT_TRUE(session.WaitFor([&] {
    TerminalCell load = session.Cell(17, 6), save = session.Cell(17, 7);
    return session.Row(6).find("│   Load   │") != std::string::npos &&
           session.Row(7).find("│   Save   │") != std::string::npos && !load.reverse && load.bold &&
           save.reverse && !save.bold;
  })) << session.Row(6)
      << "\n"
      << session.Row(7);
}

TEST_F(Terminal, ATooSmallTerminalFitsTheNoteAndActsOnNoKey) {
  PtySession session({}, Env(), 20, 40);
  ASSERT_TRUE(session.WaitForText(1, "kavlo needs a terminal of 80 x 24 or"));
  EXPECT_TRUE(session.WaitFor([&] { return session.Row(2).substr(0, 5) == "more "; }));
  long long readBefore = session.ProgramBytesRead();
  session.Send("\x1b[C\r");  // Right, Enter: would open File
  // Both keys are read while the terminal is too small; they show nothing, so the count of
  // bytes read tells it.
  ASSERT_TRUE(session.WaitFor([&] { return session.ProgramBytesRead() >= readBefore + 4; }));
  session.Resize(20, 79);  // still too small: the note on one line
  ASSERT_TRUE(session.WaitForText(1, "kavlo needs a terminal of 80 x 24 or more"));
  session.Resize(24, 80);
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  // The whole screen, down to its last corner: a menu the keys opened would be on it.
  ASSERT_TRUE(session.WaitFor([&] { return session.Cell(80, 24).character == U'┘'; }));
  EXPECT_EQ(session.Cell(4, 3).background, 2);  // still on Help
  EXPECT_EQ(session.Row(6).find("Load"), std::string::npos);
  session.Send("\x1b[D\r");  // keys act again: Quit
  EXPECT_EQ(session.WaitForExit(), 0);
}

// The rows of the screen from the top, their trailing blanks gone, joined by single blanks.
std::string ScreenText(const PtySession& session, int rows) {
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    std::string line = session.Row(row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) text += (text.empty() ? "" : " ") + line;
  }
  return text;
}

TEST_F(Terminal, ATooSmallTerminalSaysItsSizeAndQEscAndCtrlCLeave) {
  const std::string note =
      "kavlo needs a terminal of 80 x 24 or more (this one is 60 x 20): make it larger, or press "
      "q to leave";
  struct Case {
    const char* key;
    int status;
  };
  for (Case c : {Case{"q", 0}, Case{"Q", 0}, Case{"\x1b", 0}, Case{"\x03", 128 + SIGINT}}) {
    PtySession session({}, Env(), 20, 60);
    ASSERT_TRUE(session.WaitFor([&] { return ScreenText(session, 20) == note; }))
        << ScreenText(session, 20);
    session.Send(c.key);
    EXPECT_EQ(session.WaitForExit(), c.status) << c.key;
    ExpectModesGivenBack(session);
  }
  PtySession session({}, Env(), 20, 60);  // made smaller still, the note says the new size
  ASSERT_TRUE(session.WaitForText(1, "kavlo needs a terminal"));
  session.Resize(10, 70);
  EXPECT_TRUE(session.WaitFor(
      [&] { return ScreenText(session, 10).find("(this one is 70 x 10)") != std::string::npos; }));
}

TEST_F(Terminal, SmallTerminalsWaitForAResize) {
  PtySession session({}, Env(), 20, 60);
  ASSERT_TRUE(session.WaitForText(1, "kavlo needs a terminal of 80 x 24 or more"));
  session.Resize(24, 80);
  ASSERT_TRUE(session.WaitForText(1, "EPROM Emulator KAVLO VER 2.1 DP2"));
  EXPECT_TRUE(session.WaitForText(24, "└"));  // rows 1 to 24 of the screen
  EXPECT_EQ(session.Cell(1, 24).character, U'└');
  // The old screen already shows rows 1 to 24 where they belong: what proves the redraw is its
  // frame sent again after the resize, down to the last corner.
  long long before = session.BytesReceived();
  session.Resize(30, 100);
  EXPECT_TRUE(session.WaitFor([&] {
    return session.Received().find("┘", static_cast<size_t>(before)) != std::string::npos;
  }));
  EXPECT_TRUE(session.WaitForText(1, "EPROM Emulator KAVLO VER 2.1 DP2"));
  EXPECT_TRUE(session.WaitForText(24, "┘"));
  EXPECT_EQ(session.Cell(80, 24).character, U'┘');
  EXPECT_EQ(session.Cell(81, 24).character, U' ');
  // Too narrow alone, or too short alone, is too small.
  for (auto [rows, columns] : {std::pair{30, 70}, std::pair{20, 100}}) {
    session.Resize(rows, columns);
    EXPECT_TRUE(session.WaitForText(1, "kavlo needs a terminal")) << rows << "x" << columns;
    session.Resize(30, 100);
    EXPECT_TRUE(session.WaitForText(1, "EPROM Emulator KAVLO VER 2.1 DP2"));
  }
}

// With the real wait for the rest of a sequence, an Esc that nothing follows is the key.
TEST_F(Terminal, ALoneEscIsTheKeyOnceNoMoreOfASequenceCame) {
  PtySession session({}, {Env()[0], "KAVLO_ESC_WAIT"});
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  session.Send("\x1b[C\r");  // File
  ASSERT_TRUE(session.WaitForText(24, " : Load file"));
  session.Send("\x1b");
  EXPECT_TRUE(session.WaitForTextGone(24, " : Load file"));
  session.Send("\x1b[D\x1b[D\r");  // from File to Quit
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST_F(Terminal, WithEightColoursBrightIsBold) {
  PtySession session({}, {Env()[0], "TERM=xterm"});
  ASSERT_TRUE(session.WaitForText(1, "EPROM Emulator KAVLO VER 2.1 DP2"));
  // The title is bright yellow on black: yellow, and bold for bright.
  EXPECT_TRUE(session.WaitFor([&] { return session.Cell(23, 1).bold; }));
  EXPECT_EQ(session.Cell(23, 1).foreground, 6);
  ASSERT_TRUE(session.WaitForText(3, "File"));  // the bar's plain captions are not bright
  EXPECT_FALSE(session.Cell(16, 3).bold);
}

}  // namespace
}  // namespace kavlo::test
