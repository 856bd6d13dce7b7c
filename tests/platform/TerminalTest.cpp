// The real binary's interactive face on a pseudo-terminal: the terminal is always given back,
// small terminals get a message, a resize redraws.
#include <gtest/gtest.h>
#include <signal.h>

#include "PtySession.h"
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
}

TEST_F(Terminal, GivenBackAfterSigtermAndSighup) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    PtySession session({}, Env());
    ASSERT_TRUE(session.WaitForText(3, "Help")) << signal;
    EXPECT_EQ(session.Modes().c_lflag & ICANON, 0u);  // taken over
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

TEST_F(Terminal, SmallTerminalsWaitForAResize) {
  PtySession session({}, Env(), 20, 60);
  ASSERT_TRUE(session.WaitForText(1, "kavlo needs a terminal of 80 x 24 or more"));
  session.Resize(24, 80);
  ASSERT_TRUE(session.WaitForText(1, "EPROM Emulator KAVLO VER 2.1 DP2"));
  EXPECT_TRUE(session.WaitForText(24, "└"));  // rows 1 to 24 of the screen
  EXPECT_EQ(session.Cell(1, 24).character, U'└');
  session.Resize(30, 100);
  EXPECT_TRUE(session.WaitForText(1, "EPROM Emulator KAVLO VER 2.1 DP2"));
  EXPECT_TRUE(session.WaitForText(24, "┘"));
  EXPECT_EQ(session.Cell(80, 24).character, U'┘');
  EXPECT_EQ(session.Cell(81, 24).character, U' ');
}

}  // namespace
}  // namespace kavlo::test
