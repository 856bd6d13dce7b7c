// --watch through the real binary in a pseudo-terminal: reloads that write only what changed,
// by rewrite, by rename and after delete-and-recreate, a whole load on Enter, and Ctrl-C; a watch
// in the background; a memory file that goes away under a watch or a load; inotify's limits.
// The first test waits the real settle of a change; the others reload at once (KAVLO_WATCH_SETTLE
// 0) and replace the file by rename, so that no reload sees it half written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "EndsWithTest.h"
#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

namespace fs = std::filesystem;

void Change(std::vector<uint8_t>& image, size_t at, size_t count) {
  for (size_t i = at; i < at + count; ++i) image[i] = static_cast<uint8_t>(~image[i]);
}

// The rows joined, so that a long line is found where it wraps.
std::string Screen(const PtySession& session) {
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += session.Row(row);
  return screen;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

constexpr const char* AtOnce = "KAVLO_WATCH_SETTLE=0";

// The real settle wait: a file rewritten in place (cut to nothing, then written) is loaded once it
// stands still, whole.
TEST(Watch, AFileRewrittenInPlaceReloadsOnceItStandsStill) {
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::vector<uint8_t> image = RandomBytes(4096, 31);
  std::string path = files.WriteFile("image.bin", image);
  PtySession session({path, "--watch", "-v"}, {"KAVLO_PORTS=sim:" + memory});
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching " + path));
  Change(image, 100, 10);
  files.WriteFile("image.bin", image);
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Complete: 10 bytes written, 4086 unchanged, "));
  session.Signal(SIGINT);
  EXPECT_EQ(session.WaitForExit(), 0);
  // One reload, not one for each of the rewrite's events.
  const std::string& sent = session.Received();
  EXPECT_EQ(sent.find(" written, "), sent.rfind(" written, ")) << sent;
  std::vector<uint8_t> held = TestWorld::ReadFile(memory);
  held.resize(image.size());
  EXPECT_TRUE(held == image);
}

// An image that does not fit is never written, at the first load or at a reload; the watch goes
// on, and loads the file once it fits.
TEST(Watch, AnImageThatDoesNotFitIsNotWritten) {
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::vector<uint8_t> big = RandomBytes(0x20010, 32), image = RandomBytes(4096, 33);
  std::string path = files.WriteFile("image.bin", big);
  PtySession session({path, "--watch"}, {"KAVLO_PORTS=sim:" + memory, AtOnce});
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching " + path));
  const std::string Refused = path +
                              " does not fit: past 1FFFF, 16 bytes wrap round onto "
                              "addresses it writes already, the first at 00000 (file "
                              "position 20000); nothing was written";
  EXPECT_TRUE(Contains(Screen(session), "kavlo: " + Refused)) << Screen(session);
  EXPECT_FALSE(Contains(Screen(session), "Loading")) << Screen(session);
  files.ReplaceFile("image.bin", image);
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Complete: 4096 bytes written, 0 unchanged, "));
  files.ReplaceFile("image.bin", big);
  EXPECT_TRUE(session.WaitFor([&] {
    return Contains(Screen(session), Refused + ": 0 bytes written, 0 unchanged, ");
  })) << Screen(session);
  session.Signal(SIGINT);
  EXPECT_EQ(session.WaitForExit(), 0);
  std::vector<uint8_t> held = TestWorld::ReadFile(memory);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), held.begin()));
  EXPECT_TRUE(std::all_of(held.begin() + 4096, held.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST(Watch, ReloadsWhatChangedWhicheverWayTheFileIsReplaced) {
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::vector<uint8_t> image = RandomBytes(4096, 31);
  std::string path = files.WriteFile("image.bin", image);
  PtySession session({path, "--watch", "-v"}, {"KAVLO_PORTS=sim:" + memory, AtOnce});
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching " + path));

  Change(image, 4000, 1);  // a new file renamed over the old one
  files.ReplaceFile("image.bin", image);
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Complete: 1 byte written, 4095 unchanged, "));

  std::filesystem::remove(path);
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  " + path + " is missing; waiting for it"));
  Change(image, 0, 5);
  files.ReplaceFile("image.bin", image);  // made again
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Complete: 5 bytes written, 4091 unchanged, "));

  session.Send("\r");  // the emulator may have lost its memory: everything again
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Complete: 4096 bytes written, 0 unchanged, "));
  files.ReplaceFile("image.bin", std::vector<uint8_t>(image.begin(), image.begin() + 4000));
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Complete: 0 bytes written, 4000 unchanged, "));
  session.Signal(SIGINT);
  EXPECT_EQ(session.WaitForExit(), 0);
  std::vector<uint8_t> held = TestWorld::ReadFile(memory);
  held.resize(image.size());
  EXPECT_TRUE(held == image);
}

TEST(Watch, AFileThatDoesNotLoadIsNotWritten) {
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::string path = files.WriteFile("image.hex", ":0400000001020304F2\n:00000001FF\n");
  PtySession session({path, "-h", "--watch"}, {"KAVLO_PORTS=sim:" + memory, AtOnce});
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching"));
  files.ReplaceFile("image.hex", ":0400000009090909D8\nhalf written\n");
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Invalid file type: 0 bytes written, 0 unchanged, "));
  files.ReplaceFile("image.hex", ":0400000009090909D8\n:0400040001020304FF\n:00000001FF\n");
  EXPECT_TRUE(
      session.WaitForTextOnAnyRow("  Checksum error in line 2: 0 bytes written, 0 unchanged, "));
  session.Signal(SIGINT);
  EXPECT_EQ(session.WaitForExit(), 0);
  std::vector<uint8_t> held = TestWorld::ReadFile(memory);
  EXPECT_EQ(std::vector<uint8_t>(held.begin(), held.begin() + 4),
            (std::vector<uint8_t>{1, 2, 3, 4}));
}

// Standard input that ends is read no more: the watch then waits in poll for the file alone, and
// still reloads it.
TEST(Watch, AtTheEndOfStandardInputItWaitsForTheFileAlone) {
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::vector<uint8_t> image = RandomBytes(64, 38);
  std::string path = files.WriteFile("image.bin", image);
  std::string nothing;
  PtySession session({path, "--watch"}, {"KAVLO_PORTS=sim:" + memory, AtOnce}, 25, 80, &nothing);
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching " + path));
  EXPECT_TRUE(WaitUntilBlockedIn(session.Process(), {SYS_poll, SYS_ppoll}));
  Change(image, 0, 2);
  files.ReplaceFile("image.bin", image);
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Complete: 2 bytes written, 62 unchanged, "));
  session.Signal(SIGINT);
  EXPECT_EQ(session.WaitForExit(), 0);
}

// With -v on a port where no emulator answers, a reload stops at its first byte and says why.
TEST(Watch, AReloadThatReadsBackWrongSaysSo) {
  TestWorld files{0};
  std::string path = files.WriteFile("image.bin", RandomBytes(16, 36));
  PtySession session({path, "--watch", "-v"}, {"KAVLO_PORTS=absent", AtOnce});
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching"));
  files.ReplaceFile("image.bin", RandomBytes(16, 37));
  EXPECT_TRUE(
      session.WaitForTextOnAnyRow("  Writing KAVLO error...: 1 byte written, 0 unchanged, "))
      << Screen(session);
  session.Signal(SIGINT);
  EXPECT_EQ(session.WaitForExit(), 0);
}

// On a paced simulator a reload of 4 KiB takes some 12 s, and its progress shows from the first
// byte: Ctrl-C, sent as soon as that is seen, even late, stops it between two bytes. The first
// load is one byte, so that it does not take as long.
TEST(Watch, CtrlCStopsAReloadBetweenBytesAndEndsWithZero) {
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::vector<uint8_t> image = RandomBytes(4096, 41);
  std::string path = files.WriteFile("image.bin", std::vector<uint8_t>{image[0]});
  PtySession session({path, "--watch"},
                     {"KAVLO_PORTS=sim:" + memory + "@20us", "KAVLO_PROGRESS_AFTER=0", AtOnce});
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching"));
  files.ReplaceFile("image.bin", image);
  ASSERT_TRUE(session.WaitForTextOnAnyRow(" of 4095 bytes, "));  // the reload's progress
  session.Signal(SIGINT);
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Stopped by Ctrl-C: "));
  EXPECT_EQ(session.WaitForExit(), 0);
}

// The progress of a reload counts the bytes it writes, not the whole file.
TEST(Watch, TheProgressOfAReloadCountsWhatItWrites) {
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::vector<uint8_t> image = RandomBytes(8192, 43);
  std::string path = files.WriteFile("image.bin", image);
  PtySession session({path, "--watch"},
                     {"KAVLO_PORTS=sim:" + memory, "KAVLO_PROGRESS_AFTER=0", AtOnce});
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching"));
  Change(image, 1000, 6000);
  files.ReplaceFile("image.bin", image);
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Complete: 6000 bytes written, 2192 unchanged, "));
  EXPECT_NE(session.Received().find(" of 6000 bytes, "), std::string::npos);
  session.Signal(SIGINT);
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(Watch, OptionsThatExcludeItAreRefused) {
  TestWorld files{0};
  std::string path = files.WriteFile("image.bin", RandomBytes(16, 2));
  std::string memory = (files.dir / "memory.bin").string();
  for (const auto& args : {std::vector<std::string>{path, "--watch", "--compare"},
                           std::vector<std::string>{path, "--compare", "--watch"}}) {
    PtySession session(args, {"KAVLO_PORTS=sim:" + memory});
    EXPECT_EQ(session.WaitForExit(), 2);  // a bad option, as every other
    EXPECT_TRUE(
        session.WaitForTextOnAnyRow("kavlo: --watch cannot be given with --compare or --save"));
  }
}

// Started in the background (kavlo ... &), the watch leaves the terminal alone: a key typed for
// the shell does not stop it, and brought to the foreground it reads keys again.
TEST(Watch, InTheBackgroundItLeavesTheTerminalAlone) {
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::vector<uint8_t> image = RandomBytes(4096, 37);
  std::string path = files.WriteFile("image.bin", image);
  // A shell with job control runs the watch as a background job, and on SIGUSR1 brings it to
  // the foreground and says how it ended.
  std::string script = "set -m; trap 'fg; echo \"fg gave $?\"' USR1; \"$@\" & wait";
  PtySession session({path, "--watch"}, {"KAVLO_PORTS=sim:" + memory, AtOnce}, 25, 80, nullptr,
                     false, {"/bin/bash", "-c", script, "bash"});
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching " + path));
  session.Send("\r");  // a line for the shell, waiting in the terminal
  Change(image, 0, 3);
  files.ReplaceFile("image.bin", image);
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Complete: 3 bytes written, 4093 unchanged, "));
  session.Signal(SIGUSR1);
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Complete: 4096 bytes written, 0 unchanged, "));
  session.Send("\x03");  // Ctrl-C, now to the watch
  EXPECT_TRUE(session.WaitForTextOnAnyRow("fg gave 0"));
}

// The memory file replaced, deleted or cut short under a watch: the next reload ends the program
// with what happened, never with an outcome for writes that went nowhere.
TEST(Watch, AMemoryFileThatGoesAwayEndsTheWatch) {
  struct Case {
    const char* what;
    std::function<void(const std::string& memory)> act;
  };
  const Case cases[] = {
      {" was replaced by another file; what is written to the emulator now is lost",
       [](const std::string& m) {
         fs::copy_file(m, m + ".new");
         fs::rename(m + ".new", m);
       }},
      {" was deleted; what is written to the emulator now is lost",
       [](const std::string& m) { fs::remove(m); }},
      {" was cut to 0 bytes by another program",
       [](const std::string& m) { fs::resize_file(m, 0); }},
  };
  for (const Case& c : cases) {
    TestWorld files{0};
    std::string memory = (files.dir / "memory.bin").string();
    std::vector<uint8_t> image = RandomBytes(4096, 47);
    std::string path = files.WriteFile("image.bin", image);
    PtySession session({path, "--watch"}, {"KAVLO_PORTS=sim:" + memory, AtOnce});
    ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching " + path));
    c.act(memory);
    Change(image, 10, 4);
    files.ReplaceFile("image.bin", image);
    EXPECT_EQ(session.WaitForExit(), 1) << c.what;
    std::string screen = Screen(session);
    EXPECT_TRUE(
        Contains(screen, "kavlo: the simulated emulator's memory file '" + memory + "'" + c.what))
        << screen;
    EXPECT_FALSE(Contains(screen, "bytes written")) << screen;
  }
}

// The same check ends a command-line load whose memory file went away while it ran (the load
// goes at a millisecond a register access, 2.4 s for its 16 bytes: it runs on after the change).
TEST(Watch, AMemoryFileThatGoesAwayDuringALoadEndsIt) {
  for (bool replaced : {true, false}) {
    TestWorld files{0};
    std::string memory = (files.dir / "memory.bin").string();
    std::string image = files.WriteFile("image.bin", RandomBytes(16, 5));
    PtySession session({image}, {"KAVLO_PORTS=sim:" + memory + "@1ms"});
    ASSERT_TRUE(session.WaitForTextOnAnyRow(" Loading..."));
    if (replaced) {
      fs::copy_file(memory, memory + ".new");
      fs::rename(memory + ".new", memory);
    } else {
      fs::remove(memory);
    }
    EXPECT_EQ(session.WaitForExit(), 1);
    std::string screen = Screen(session);
    EXPECT_TRUE(Contains(screen, "kavlo: the simulated emulator's memory file '" + memory +
                                     (replaced ? "' was replaced" : "' was deleted")))
        << screen;
    EXPECT_FALSE(Contains(screen, "Complete")) << screen;
  }
}

// Whether process pid holds path open, waiting until it does.
bool WaitUntilOpen(pid_t pid, const std::string& path) {
  std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (fs::read_symlink(entry.path(), error) == path) return true;
    }
    sched_yield();
  }
  return false;
}

// A watched FIFO: once its writer has closed it, the reload opens it again and waits for the next
// writer, and Ctrl-C ends that wait and the watch at once.
TEST(Watch, CtrlCEndsTheWaitForAFifosNextWriter) {
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::string fifo = (files.dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  PtySession session({fifo, "--watch"}, {"KAVLO_PORTS=sim:" + memory, AtOnce});
  int writer = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for kavlo's first load
  ASSERT_EQ(write(writer, "abc", 3), 3);
  close(writer);
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching " + fifo));
  ASSERT_TRUE(WaitUntilOpen(session.Process(), fifo));  // the reload waits for a writer
  ASSERT_TRUE(WaitUntilBlockedIn(session.Process(), {SYS_poll, SYS_ppoll}));
  session.Signal(SIGINT);
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(Contains(Screen(session), "  Stopped by Ctrl-C: 0 bytes written, 0 unchanged, "))
      << Screen(session);
  std::vector<uint8_t> held = TestWorld::ReadFile(memory);
  EXPECT_EQ(std::string(held.begin(), held.begin() + 3), "abc");
}

// inotify's limits, lowered to nothing in a user namespace of the test's own: the message names
// the limit and the setting that raises it.
TEST(Watch, InotifyLimitsAreNamed) {
  if (std::system("unshare -Ur true 2>/dev/null") != 0) GTEST_SKIP() << "no user namespaces";
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::string path = files.WriteFile("image.bin", RandomBytes(16, 3));
  struct Case {
    const char* limit;
    const char* message;
  };
  for (const Case& c :
       {Case{"max_inotify_instances",
             "inotify's limit on instances per user is reached (raise "
             "fs.inotify.max_user_instances with sysctl)"},
        Case{"max_inotify_watches",
             "inotify's limit on watches per user is reached (raise fs.inotify.max_user_watches "
             "with sysctl)"}}) {
    std::string script = std::string("echo 0 > /proc/sys/user/") + c.limit + " && exec \"$@\"";
    PtySession session({path, "--watch"}, {"KAVLO_PORTS=sim:" + memory}, 25, 80, nullptr, false,
                       {"/usr/bin/unshare", "-Ur", "/bin/sh", "-c", script, "sh"});
    EXPECT_EQ(session.WaitForExit(), 1) << c.limit;
    EXPECT_TRUE(Contains(Screen(session), "kavlo: cannot watch " + path + ": " + c.message))
        << Screen(session);
  }
}

// Whether, within limit, no process names folder on its command line any more (one that has
// ended and is not yet reaped names nothing).
bool NoneNames(const std::string& folder, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    bool named = false;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      int fd = open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
      std::string line(4096, '\0');  // the folder stands in the first arguments
      ssize_t n = fd >= 0 ? read(fd, line.data(), line.size()) : -1;
      if (fd >= 0) close(fd);
      named = named || (n > 0 && Contains(line.substr(0, static_cast<size_t>(n)), folder));
    }
    if (!named) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    sched_yield();
  }
}

// A test process killed part way (as a time-out kills it) takes the watches it started with it,
// in a terminal, without one, and as a shell's background job in a process group of its own:
// none is left to run for ever.
TEST(Watch, AWatchEndsWithTheTestThatStartedIt) {
  TestWorld files{0};
  std::string path = files.WriteFile("image.bin", RandomBytes(64, 39));
  auto env = [&](const char* memory) {
    return std::vector<std::string>{"KAVLO_PORTS=sim:" + (files.dir / memory).string()};
  };
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  pid_t test = ForkDyingWithTest();
  if (test == 0) {
    MarkAsTestProcess();  // as a test program is from its start
    PtySession terminal({path, "--watch"}, env("1.bin"));
    PtySession job({path, "--watch"}, env("2.bin"), 25, 80, nullptr, false,
                   {"/bin/bash", "-c", "set -m; \"$@\" & wait", "bash"});
    StartKavlo({path, "--watch"}, env("3.bin"));
    bool watching = terminal.WaitForTextOnAnyRow("kavlo: watching " + path) &&
                    job.WaitForTextOnAnyRow("kavlo: watching " + path);
    if (!watching || write(report[1], "w", 1) != 1) _exit(1);
    while (true) pause();
  }
  close(report[1]);
  char watching = 0;
  bool told = read(report[0], &watching, 1) == 1;
  close(report[0]);
  kill(test, SIGKILL);
  waitpid(test, nullptr, 0);
  ASSERT_TRUE(told);
  EXPECT_TRUE(NoneNames(files.dir.string(), std::chrono::seconds(10)));
}

}  // namespace
}  // namespace kavlo::test
