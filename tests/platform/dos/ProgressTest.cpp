// The progress line of long command-line work: when it is drawn and what it says, on a clock the
// test sets; then through the real binary, a line on a terminal's stderr that fits the width and
// is gone at the end or on an ending signal, and nothing at all on a pipe or in the menu program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"
#include "platform/dos/Progress.h"

namespace kavlo::test {
namespace {

constexpr uint64_t Ms = 1000000;

uint64_t Now = 0;
int ClockReads = 0;
uint64_t TestClock() {
  ++ClockReads;
  return Now;
}

ProgressLine LineAt(uint64_t total, uint64_t start) {
  Now = start;
  ClockReads = 0;
  ProgressLine line;
  line.total = total;
  line.clock = TestClock;
  line.start = start;
  return line;
}

TEST(ProgressLine, DueAfterItsWaitAndThenAtItsRedrawPace) {
  struct Step {
    uint64_t at;  // ms from the start
    uint64_t done;
    bool due;
  };
  ProgressLine line = LineAt(100000, 7000 * Ms);
  for (Step step :
       {Step{0, 0, false}, Step{499, 512, false}, Step{500, 1024, true}, Step{599, 1536, false},
        Step{600, 2048, true}, Step{650, 2560, false}, Step{2000, 3072, true},
        Step{2099, 3584, false}, Step{2500, 3600, false}}) {  // 16 bytes on: not even a look
    Now = 7000 * Ms + step.at * Ms;
    EXPECT_EQ(ProgressDue(line, step.done), step.due) << step.at << " ms";
    EXPECT_EQ(line.drawn, step.due ? Now : line.drawn);
  }
}

TEST(ProgressLine, TheClockIsReadOnceEverySoManyBytes) {
  // A byte at a time, as a compare or a save goes: a reading every ProgressLookEvery bytes.
  ProgressLine line = LineAt(8192, 0);
  for (uint64_t done = 1; done <= 8192; ++done) ProgressDue(line, done);
  EXPECT_EQ(ClockReads, 8192 / ProgressLookEvery);
  // A block at a time, as a load goes: a reading for every block.
  line = LineAt(8192, 0);
  for (uint64_t done = 512; done <= 8192; done += 512) ProgressDue(line, done);
  EXPECT_EQ(ClockReads, 16);
}

TEST(ProgressLine, TheTextKeepsTheWholePartsThatFit) {
  ProgressLine line = LineAt(8192, 0);
  line.drawn = 2000 * Ms;  // 2 KiB in 2 s: 1.0 KiB/s, 6 s left
  const std::string all = "  2048 of 8192 bytes, 1.0 KiB/s, 0:06 left";
  struct Case {
    int room;
    std::string text;
  };
  for (const Case& c :
       {Case{80, all}, Case{42, all}, Case{41, "  2048 of 8192 bytes, 1.0 KiB/s"},
        Case{31, "  2048 of 8192 bytes, 1.0 KiB/s"}, Case{30, "  2048 of 8192 bytes"},
        Case{20, "  2048 of 8192 bytes"}, Case{19, ""}, Case{0, ""}, Case{-5, ""}}) {
    EXPECT_EQ(ProgressText(line, 2048, c.room), c.text) << c.room;
  }
  // A total not known shows the count alone; one estimated too low never stands below it.
  line.total = 0;
  EXPECT_EQ(ProgressText(line, 2048, 80), "  2048 bytes, 1.0 KiB/s");
  line.total = 2000;
  EXPECT_EQ(ProgressText(line, 2048, 80), "  2048 of 2048 bytes, 1.0 KiB/s, 0:00 left");
  // Time left in minutes and seconds; counts past 4 GiB.
  line.total = 6ULL << 30;
  line.drawn = 4000 * Ms;
  EXPECT_EQ(ProgressText(line, 1ULL << 30, 200),
            "  1073741824 of 6442450944 bytes, 262144.0 KiB/s, 0:20 left");
  line.drawn = 400000 * Ms;
  EXPECT_EQ(ProgressText(line, 1ULL << 30, 200),
            "  1073741824 of 6442450944 bytes, 2621.4 KiB/s, 33:20 left");
}

struct Progress : ::testing::Test {
  TestWorld files{0};
  std::string image = files.WriteFile("image.bin", RandomBytes(8192, 21));
  std::string memory = (files.dir / "memory.bin").string();
  // 148 accesses of 1 us a byte: some 1.2 s for the image.
  std::string Paced() { return "KAVLO_PORTS=sim:" + memory + "@1us"; }
  // 20 us an access: some 24 s for the image, so that the load still runs when the test's signal
  // comes, even late.
  std::string SlowlyPaced() { return "KAVLO_PORTS=sim:" + memory + "@20us"; }
  std::string Unpaced() { return "KAVLO_PORTS=sim:" + memory; }
  // The line from the first bytes on, without its half second of waiting.
  static constexpr const char* AtOnce = "KAVLO_PROGRESS_AFTER=0";
};

// The one test of the real wait: a load of some 0.6 s shows the line after its half second, and
// it is gone at the end. (AShortLoadShowsNoneOfIt is the other side of the wait.)
TEST_F(Progress, ShowsOnTheTerminalWhileTheLoadRunsAndIsErasedAtTheEnd) {
  std::string shorter = files.WriteFile("shorter.bin", RandomBytes(4096, 22));
  PtySession session({shorter}, {Paced()});
  EXPECT_EQ(session.WaitForExit(10000), 0);
  const std::string& sent = session.Received();
  size_t line = sent.find(" of 4096 bytes, ");
  ASSERT_NE(line, std::string::npos);
  EXPECT_NE(sent.find(" left", line), std::string::npos);
  EXPECT_EQ(session.Row(9), " Loading...  Complete" + std::string(59, ' '));
  std::vector<uint8_t> loaded = TestWorld::ReadFile(memory);
  loaded.resize(4096);
  EXPECT_TRUE(loaded == TestWorld::ReadFile(shorter));
}

TEST_F(Progress, AShortLoadShowsNoneOfIt) {
  // On a narrow terminal a line once drawn would leave its wrapped end behind.
  std::string small = files.WriteFile("small.bin", RandomBytes(2000, 3));
  PtySession session({small}, {Unpaced()}, 25, 40);
  EXPECT_EQ(session.WaitForExit(10000), 0);
  EXPECT_EQ(session.Received().find(" of 2000 bytes"), std::string::npos);
  EXPECT_EQ(session.Received().find("\x1b[J"), std::string::npos);  // nor an erasing of it
}

// The line stands on the row below " Loading..." with as many of its parts as fit, and leaves
// the terminal's last column free: nothing wraps to the next row.
TEST_F(Progress, TheLineFitsTheTerminalsWidth) {
  struct Case {
    int columns;
    std::string lastPart;  // the line ends with this part, whole
  };
  for (const Case& c : {Case{25, " bytes"}, Case{36, " KiB/s"}, Case{80, " left"}}) {
    PtySession session({image}, {SlowlyPaced(), AtOnce}, 25, c.columns);
    ASSERT_TRUE(session.WaitForTextOnAnyRow(" of 8192 bytes")) << c.columns;
    int row = 1;
    while (session.Row(row).find(" Loading...") != 0) ++row;
    EXPECT_EQ(session.Row(row).find_last_not_of(' '), 10u) << session.Row(row);
    std::string text = session.Row(row + 1);
    EXPECT_EQ(text.find("  "), 0u) << text;
    EXPECT_TRUE(text.substr(0, text.find_last_not_of(' ') + 1).ends_with(c.lastPart)) << text;
    EXPECT_EQ(text.back(), ' ') << text;
    EXPECT_EQ(session.Row(row + 2), std::string(static_cast<size_t>(c.columns), ' ')) << text;
    session.Signal(SIGTERM);
    EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  }
}

// With " Loading..." on the terminal's last row the line makes its row below once, the terminal
// scrolling up one row, and stands there at every drawing; the outcome goes on beside the text.
TEST_F(Progress, OnTheLastRowTheLineMakesItsRowOnce) {
  PtySession session({image}, {Paced(), AtOnce, "KAVLO_PROGRESS_EVERY=1"}, 9, 80);
  EXPECT_EQ(session.WaitForExit(10000), 0);
  const std::string& sent = session.Received();
  std::string makeRow =
      "\x1b"
      "D\x1b"
      "M";
  size_t first = sent.find(makeRow);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(sent.find(makeRow, first + 1), std::string::npos);
  size_t drawings = 0;
  for (size_t at = sent.find(" of 8192 bytes"); at != std::string::npos;
       at = sent.find(" of 8192 bytes", at + 1))
    ++drawings;
  EXPECT_GT(drawings, 1u);
  std::string blank(80, ' ');
  // The output's last line ends with two line ends: the outcome is two rows above the bottom.
  EXPECT_EQ(session.Row(7), " Loading...  Complete" + blank.substr(21));
  EXPECT_EQ(session.Row(6), blank);
  EXPECT_EQ(session.Row(8), blank);
  EXPECT_EQ(session.Row(9), blank);
}

// A terminal that reflows its lines when it is made narrower (tmux, VTE) puts the end of the
// line drawn last on the row below it. libvterm does not reflow: after the real resize the test
// writes such an end there itself, through the terminal's device, as one write that kavlo's own
// cannot split. The next drawing takes it away, and so does the line's end, whether the work
// completes or a signal ends it.
TEST_F(Progress, NoPieceOfTheLineStaysAfterTheTerminalIsNarrowed) {
  enum Ending { Redrawn, Completed, Signalled };
  for (Ending ending : {Redrawn, Completed, Signalled}) {
    // Drawn again every millisecond, or only once.
    std::string every = std::string("KAVLO_PROGRESS_EVERY=") + (ending == Redrawn ? "1" : "100000");
    PtySession session({image}, {Paced(), AtOnce, every});
    ASSERT_TRUE(session.WaitForText(10, " left")) << ending << session.Row(10);
    session.Resize(25, 40);
    std::string tail = "iB/s, 0:07 left";
    std::string device = "/proc/" + std::to_string(session.Process()) + "/fd/2";
    std::string put =
        "\x1b"
        "7\x1b[11;1H" +
        tail +
        "\x1b"
        "8";
    int fd = open(device.c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(fd, 0) << device;
    EXPECT_EQ(write(fd, put.data(), put.size()), static_cast<ssize_t>(put.size()));
    close(fd);
    std::string blank(40, ' ');
    if (ending == Redrawn) {
      // Taken away while the line still stands, fitted to the new width.
      EXPECT_TRUE(session.WaitFor([&] {
        std::string line = session.Row(10);
        line.erase(line.find_last_not_of(' ') + 1);
        return session.Row(11) == blank && line.ends_with(" KiB/s");
      })) << session.Row(10)
          << "|" << session.Row(11);
      session.Signal(SIGTERM);
      EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
      continue;
    }
    ASSERT_TRUE(session.WaitForText(11, tail)) << ending;
    ASSERT_NE(session.Row(10).find(" of 8192 bytes"), std::string::npos) << ending;  // still runs
    if (ending == Signalled) session.Signal(SIGTERM);
    EXPECT_EQ(session.WaitForExit(), ending == Signalled ? 128 + SIGTERM : 0);
    EXPECT_EQ(session.Row(10), blank) << ending;
    EXPECT_EQ(session.Row(11), blank) << ending;
    if (ending == Completed) {
      EXPECT_EQ(session.Row(9), " Loading...  Complete" + blank.substr(21));
    }
  }
}

// Ctrl-C and every other ending signal take the line away before the program ends, also when
// stdout goes elsewhere and the line stands alone at the start of the terminal's line, and when
// the program was started with Ctrl-C ignored (in the background of a script), which stays so.
// Ctrl-C leaves its word where the line stood.
TEST_F(Progress, EveryEndingSignalErasesIt) {
  struct Case {
    int signal;
    bool stdoutElsewhere;
    bool ctrlCIgnored = false;
  };
  const std::string word = "kavlo: load given up ";
  for (Case c :
       {Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGQUIT, false},
        Case{SIGINT, true}, Case{SIGTERM, true}, Case{SIGTERM, true, true}}) {
    std::string script = std::string(c.ctrlCIgnored ? "trap '' INT; " : "") + "exec \"$0\" \"$@\"" +
                         (c.stdoutElsewhere ? " > /dev/null" : "");
    PtySession session({image}, {SlowlyPaced(), AtOnce}, 25, 80, nullptr, false,
                       c.stdoutElsewhere || c.ctrlCIgnored
                           ? std::vector<std::string>{"/bin/sh", "-c", script}
                           : std::vector<std::string>{});
    int row = c.stdoutElsewhere ? 1 : 10;
    ASSERT_TRUE(session.WaitForText(row, " of 8192 bytes, ")) << c.signal << session.Row(row);
    if (c.signal == SIGINT) {
      session.Send("\x03");  // Ctrl-C typed on the terminal
    } else {
      session.Signal(c.signal);
    }
    EXPECT_EQ(session.WaitForExit(), 128 + c.signal);
    EXPECT_EQ(session.Received().find('\0'), std::string::npos);  // the erasing sequence alone
    // The terminal's own echo of Ctrl-C stands after " Loading...", and the word on the next
    // row, or over the echo at the start of the line the progress stood on alone.
    if (!c.stdoutElsewhere) {
      std::string loading = std::string(" Loading...") + (c.signal == SIGINT ? "^C" : "");
      EXPECT_EQ(session.Row(9), loading + std::string(80 - loading.size(), ' ')) << c.signal;
    }
    std::string text = session.Row(row) + session.Row(row + 1);  // a long name wraps
    if (c.signal == SIGINT) {
      // The line shows from the first byte on: Ctrl-C may come before it is written.
      EXPECT_EQ(text.find(word), 0u) << text;
      EXPECT_TRUE(text.find("; the emulator holds part of " + image) != std::string::npos ||
                  text.find(" before any byte of " + image + " was written") != std::string::npos)
          << text;
    } else {
      EXPECT_EQ(text, std::string(160, ' ')) << c.signal;
    }
  }
}

// The text of rows from..to joined, each without its trailing blanks: a long name wraps.
std::string Rows(const PtySession& session, int from, int to) {
  std::string text;
  for (int row = from; row <= to; ++row) {
    std::string line = session.Row(row);
    text += line.erase(line.find_last_not_of(' ') + 1);
  }
  return text;
}

// A save's line stands on the row after the banner, not on its border; Ctrl-C leaves the file as
// it was, with no new file beside it, and says so.
TEST_F(Progress, ASaveGivenUpLeavesItsFileAndSaysSo) {
  std::string out = files.WriteFile("out.bin", std::string("as it was"));
  PtySession session({out, "--save", "0", "1FFFF"}, {Paced(), AtOnce});
  ASSERT_TRUE(session.WaitForText(8, " of 131072 bytes, ")) << session.Row(7) << session.Row(8);
  std::string border = "\u255a";
  for (int i = 0; i < 42; ++i) border += "\u2550";
  EXPECT_EQ(session.Row(7), border + "\u255d" + std::string(36, ' '));
  EXPECT_EQ(session.Row(8).find("  "), 0u) << session.Row(8);
  session.Send("\x03");
  EXPECT_EQ(session.WaitForExit(), 128 + SIGINT);
  EXPECT_EQ(Rows(session, 8, 10), "kavlo: save given up; " + out + " unchanged");
  EXPECT_EQ(Rows(session, 11, 25), "");
  EXPECT_EQ(TestWorld::ReadFile(out),
            std::vector<uint8_t>({'a', 's', ' ', 'i', 't', ' ', 'w', 'a', 's'}));
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(files.dir))
    entries += entry.is_regular_file();
  EXPECT_EQ(entries, 3);  // the image, the memory and out.bin
}

// Ctrl-C in a load says where it stood: the bytes below that address are the file's, those above
// it are as they were.
TEST_F(Progress, ALoadGivenUpSaysWhereItStood) {
  PtySession session({image}, {SlowlyPaced(), AtOnce, "KAVLO_PROGRESS_EVERY=1"});
  ASSERT_TRUE(session.WaitFor([&] {
    std::string line = session.Row(10);
    return line.find(" of 8192 bytes") != std::string::npos && line.find("  0 of") != 0;
  })) << session.Row(10);
  session.Send("\x03");
  EXPECT_EQ(session.WaitForExit(), 128 + SIGINT);
  std::string text = Rows(session, 10, 12);
  const std::string before = "kavlo: load given up at 0x", after = "; the emulator holds part of ";
  ASSERT_EQ(text.find(before), 0u) << text;
  size_t end = text.find(after);
  ASSERT_NE(end, std::string::npos) << text;
  EXPECT_EQ(text.substr(end + after.size()), image);
  std::string hex = text.substr(before.size(), end - before.size());
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
  size_t at = std::stoul(hex, nullptr, 16);
  ASSERT_GT(at, 0u);
  ASSERT_LT(at, 8192u);
  std::vector<uint8_t> bytes = TestWorld::ReadFile(image), held = TestWorld::ReadFile(memory);
  ASSERT_EQ(held.size(), 0x20000u);
  for (size_t a = 0; a < at; ++a) ASSERT_EQ(held[a], bytes[a]) << a;
  for (size_t a = at + 1; a < held.size(); ++a) ASSERT_EQ(held[a], 0xFF) << a;
}

// Ctrl-C before the first byte of a load, while another program holds the emulator, says so.
TEST_F(Progress, ALoadGivenUpBeforeItsFirstByteSaysSo) {
  files.WriteFile("memory.bin", std::vector<uint8_t>(0x20000, 0xFF));
  int held = open(memory.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  PtySession session({image}, {Unpaced(), AtOnce});
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: waiting for the emulator"));
  session.Send("\x03");
  EXPECT_EQ(session.WaitForExit(), 128 + SIGINT);
  close(held);
  std::string screen = Rows(session, 1, 25);
  EXPECT_NE(screen.find("Ctrl-C gives upkavlo: load given up before any byte of " + image +
                        " was written"),
            std::string::npos)
      << screen;
  EXPECT_EQ(TestWorld::ReadFile(memory), std::vector<uint8_t>(0x20000, 0xFF));
}

// Once the line is erased at the end of the work, an ending signal has nothing left to take away:
// a watch that has loaded its file ends on SIGTERM without another erasing.
TEST_F(Progress, ASignalAfterTheEndErasesNothingMore) {
  PtySession session({image, "--watch"}, {Unpaced(), AtOnce});
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching"));
  session.Signal(SIGTERM);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  const std::string& sent = session.Received();
  size_t line = sent.find(" of 8192 bytes, ");
  ASSERT_NE(line, std::string::npos);  // it was drawn, and erased
  size_t watching = sent.find("kavlo: watching");
  EXPECT_NE(sent.find("\x1b[J", line), std::string::npos);
  EXPECT_EQ(sent.find("\x1b[J", watching), std::string::npos);
}

TEST_F(Progress, APipeSeesNoneOfIt) {
  Outcome o = RunKavlo({image}, {Unpaced(), AtOnce});
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("\n Loading...  Complete\n\n"), std::string::npos);
  EXPECT_EQ(o.out.find("bytes"), std::string::npos);
}

TEST_F(Progress, TheMenuProgramShowsNoneOfIt) {
  PtySession session({}, {Unpaced(), AtOnce});
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  session.Send("\x1b[C\r\r");  // File, Load
  ASSERT_TRUE(session.WaitForText(10, " FILE NAME :"));
  session.Send(image + "\r0\r");
  std::vector<uint8_t> bytes = TestWorld::ReadFile(image);
  ASSERT_TRUE(session.WaitFor([&] {
    std::vector<uint8_t> loaded = TestWorld::ReadFile(memory);
    loaded.resize(bytes.size());
    return loaded == bytes;
  }));
  session.Send("\x1b");  // the dialog ends: the load's text is all out
  ASSERT_TRUE(session.WaitForTextGone(10, " FILE NAME :"));
  // Neither a line nor its erasing: the memory view's frame stands whole.
  EXPECT_EQ(session.Received().find(" of 8192 bytes"), std::string::npos);
  for (int row = 5; row <= 23; ++row) {
    EXPECT_TRUE(session.Row(row).ends_with("\u2502")) << row << session.Row(row);
  }
}

}  // namespace
}  // namespace kavlo::test
