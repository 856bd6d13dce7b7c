// Start-up: the video set-up that the frames drawn straight into video memory need, in-process;
// through the real binary what a machine without a printer port is told, the port caption of a
// missing LPT1, and the standard descriptors a caller left closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"
#include "platform/ports/NoPortAdvice.h"
#include "screen/Frames.h"
#include "startup/Startup.h"

namespace kavlo::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool UnderAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool UnderAddressSanitizer = false;
#endif

TEST(Startup, SetupVideoPointsTheFramesAtTheColourScreen) {
  TestWorld world(0);
  VideoSegment = 0;
  SetupVideo();
  EXPECT_EQ(VideoSegment, 0xB800);
  FrameBox('d', 'd', 28, 9, 50, 5, 0x0F);
  EXPECT_EQ(TestWorld::Cell(28, 9), (ScreenCell{201, 0x0F}));
}

// The real-port scan through the libieee1284 stand-in, finding no port; KAVLO_PORTS unset.
std::vector<std::string> NoPortFound(const TestWorld& world) {
  return {std::string("LD_PRELOAD=") + KAVLO_STANDIN,
          "STANDIN_DIR=" + world.dir.string(),
          "STANDIN_PORTS=0",
          "ASAN_OPTIONS=verify_asan_link_order=0",
          "KAVLO_PORTS",
          "XDG_STATE_HOME=" + (world.dir / "state").string()};
}

// No board would see a load into a stand-in: every command-line use of the emulator is refused
// before anything is written or made.
TEST(Startup, WithNoPortFoundTheCommandLineRefusesAndSaysWhatToDo) {
  TestWorld world(0);
  std::string image = world.WriteFile("image.bin", std::vector<uint8_t>(16, 0x5A));
  const std::vector<std::string> commands[] = {
      {image},
      {image, "-h", "-v", "100"},
      {image, "--compare"},
      {(world.dir / "saved.bin").string(), "--save", "0", "FF"},
      {image, "--watch"}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[1 % args.size()]);
    Outcome o = RunKavlo(args, NoPortFound(world));
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "kavlo: " + NoPortAdvice("/") + "\n");
    EXPECT_FALSE(std::filesystem::exists(world.dir / "state"));
    EXPECT_FALSE(std::filesystem::exists(world.dir / "saved.bin"));
  }
}

// The menu program goes on with the simulated emulator, and says so on its second row while it
// runs and on stderr once the terminal is given back.
TEST(Startup, WithNoPortFoundTheMenuProgramShowsTheStandIn) {
  TestWorld world(0);
  PtySession session({}, NoPortFound(world));
  ASSERT_TRUE(session.WaitForText(
      2, "    No printer port found: the simulated emulator stands in for LPT1     "));
  session.Send("\x1b[D\r");  // Left to Quit, Enter
  EXPECT_EQ(session.WaitForExit(), 0);
  std::string memory = (world.dir / "state/kavlo/emulator.bin").string();
  std::string all;  // the notice is longer than a row
  for (int row = 1; row <= 25; ++row) all += session.Row(row);
  EXPECT_NE(all.find("kavlo: no printer port found; the simulated emulator in " + memory +
                     " stands in for LPT1"),
            std::string::npos)
      << all;
  EXPECT_EQ(std::filesystem::file_size(memory), 0x20000u);
}

// With no port at LPT1 the Options menu says so in the port's caption from the start.
TEST(Startup, TheOptionsMenuShowsNoPortWhenLpt1HasNone) {
  PtySession session({}, {"KAVLO_PORTS=none"});
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  session.Send("\x1b[D\x1b[D\r");  // Left twice to Option, Enter
  ASSERT_TRUE(session.WaitForText(6, " Port     none "));
  session.Send("\x1b\x1b[C\r");  // Esc, Right to Quit, Enter
  EXPECT_EQ(session.WaitForExit(), 0);
}

// Start-up opens the program's own file to check it, and closes it again: the running program
// holds no descriptor of it.
TEST(Startup, TheProgramsOwnFileIsClosedAfterTheCheck) {
  PtySession session({}, {"KAVLO_PORTS=none"});
  ASSERT_TRUE(session.WaitForText(3, "Help"));
  std::filesystem::path self = std::filesystem::canonical(KavloBinary());
  std::string folder = "/proc/" + std::to_string(session.Process()) + "/fd";
  int held = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::error_code gone;  // a descriptor may close while it is looked at
    held += std::filesystem::read_symlink(entry.path(), gone) == self ? 1 : 0;
  }
  EXPECT_EQ(held, 0);
  session.Send("\x1b[D\r");  // Left to Quit, Enter
  EXPECT_EQ(session.WaitForExit(), 0);
}

// A command whose emulator another program holds sleeps in the lock until it is free, rather
// than looking again and again.
TEST(Startup, ACommandWaitsForTheEmulatorAsleepInItsLock) {
  TestWorld world(0);
  std::string memory = world.WriteFile("memory.bin", std::vector<uint8_t>(0x20000, 0xFF));
  std::string file = world.WriteFile("image.bin", std::string("abc"));
  int held = open(memory.c_str(), O_RDWR | O_CLOEXEC);  // not kavlo's: it would keep the lock
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  PtySession load({file}, {"KAVLO_PORTS=sim:" + memory});
  ASSERT_TRUE(load.WaitForTextOnAnyRow("kavlo: waiting for the emulator: "));
  EXPECT_TRUE(WaitUntilBlockedIn(load.Process(), {SYS_flock}));
  close(held);
  EXPECT_TRUE(load.WaitForTextOnAnyRow(" Loading...  Complete"));
  EXPECT_EQ(load.WaitForExit(), 0);
  EXPECT_EQ(TestWorld::ReadFile(memory)[2], 'c');
}

// Without /proc (a container may lack it) the program's own path cannot be had: start-up says
// so, where a missing load file's exit status and message would mislead.
TEST(Startup, WithoutProcItSaysWhatIsMissing) {
  if (UnderAddressSanitizer) GTEST_SKIP() << "the sanitizers' run-time needs /proc";
  const std::string hideProc =
      "unshare -Urm sh -c 'mount -t tmpfs none /proc && exec \"$0\" \"$@\"' ";
  if (std::system((hideProc + "true 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "no user and mount namespaces here";
  }
  TestWorld world(0);
  std::string dir = world.dir.string();
  world.WriteFile("image.bin", std::vector<uint8_t>(16, 0x5A));
  int status = std::system(("cd " + dir + " && KAVLO_PORTS=sim:" + dir + "/memory.bin " + hideProc +
                            KavloBinary() + " image.bin >out 2>err")
                               .c_str());
  EXPECT_EQ(WEXITSTATUS(status), 1);
  auto text = [&](const char* name) {
    std::vector<uint8_t> bytes = TestWorld::ReadFile(dir + "/" + name);
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(text("out"), "");
  EXPECT_EQ(text("err"),
            "kavlo: the program's own file cannot be found: /proc/self/exe cannot be read (is "
            "/proc mounted?)\n");
  EXPECT_TRUE(TestWorld::ReadFile(dir + "/memory.bin") == std::vector<uint8_t>(0x20000, 0xFF));
}

// kavlo on a pseudo-terminal, with one standard descriptor closed if asked (the other two stay
// on the terminal, so that the menu program runs too); what it writes is kept byte for byte.
class TerminalRun {
 public:
  TerminalRun(const std::vector<std::string>& args, const std::vector<std::string>& env,
              int closed = -1) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    openpty(&master_, &slave, nullptr, nullptr, &size);
    std::vector<std::string> settings = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL"};
    settings.insert(settings.end(), env.begin(), env.end());
    std::vector<std::string> envText = BuildEnvironment(settings);
    child_ = ForkDyingWithTest();
    if (child_ == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
      close(master_);
      close(slave);
      if (closed >= 0) close(closed);
      ExecKavlo({}, args, envText, "");
    }
    close(slave);
  }
  ~TerminalRun() {
    if (child_ > 0) kill(child_, SIGKILL);
    Exit();
    close(master_);
  }
  // Reads until the output holds text, or it ends, or 10 s pass; whether it holds the text.
  bool WaitFor(const std::string& text) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;  // the program has closed the terminal
      output.append(buffer, static_cast<size_t>(n));
    }
    return output.find(text) != std::string::npos;
  }
  // Reads all the program writes and gives its exit code.
  int Exit() {
    if (child_ <= 0) return code_;
    WaitFor(std::string(1, '\0'));  // never written: reads to the end
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    code_ = ExitCode(status);
    return code_;
  }
  void Signal(int signal) const { kill(child_, signal); }
  std::string output;

 private:
  int master_ = -1;
  pid_t child_ = -1;
  int code_ = -1;
};

// The emulator's memory file would take the number of a closed standard descriptor: output, an
// error message or the menu program's keys would go into or come from emulator memory.
TEST(Startup, ClosedStandardDescriptorsAreNeverTheMemoryFile) {
  TestWorld world(0);
  std::string memory = (world.dir / "memory.bin").string();
  std::vector<uint8_t> before(0x20000, 0xFF);
  before[0] = '\r';  // as the menu program's key: Enter opens the help pages
  std::vector<uint8_t> image(16, 0x5A);
  std::string file = world.WriteFile("image.bin", image);
  std::vector<uint8_t> loaded = before;
  std::copy(image.begin(), image.end(), loaded.begin());
  struct Case {
    const char* what;
    int closed;
    std::vector<std::string> args;
    int code;
    const std::vector<uint8_t>& memory;
  };
  const Case cases[] = {
      {"a load with stdout closed", 1, {file}, 0, loaded},
      {"a bad option with stderr closed", 2, {file, "--bogus"}, 2, before},
      {"the menu program with stdin closed", 0, {}, 0, before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.WriteFile("memory.bin", before);
    TerminalRun run(c.args, {"KAVLO_PORTS=sim:" + memory}, c.closed);
    EXPECT_EQ(run.Exit(), c.code) << run.output;
    EXPECT_TRUE(TestWorld::ReadFile(memory) == c.memory);
    if (c.args.empty()) {
      EXPECT_NE(run.output.find("EPROM Emulator KAVLO"), std::string::npos);  // drawn, then the end
      EXPECT_EQ(run.output.find("Next page"), std::string::npos);             // of its keys at once
    }
  }
}

// kavlo with at most limit descriptors (0: as many as the test may have), stdin on /dev/null (or
// closed, with stdout, when closeStandard) and what it writes to stdout and stderr on one pipe: the
// text and the exit code. With output, stdout goes there instead, and a write to a pipe nobody
// reads fails (EPIPE) rather than ending the program.
std::pair<std::string, int> RunWithDescriptors(const std::vector<std::string>& args,
                                               const std::vector<std::string>& env, rlim_t limit,
                                               bool closeStandard, int output = -1) {
  int outPipe[2];
  EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
  std::vector<std::string> envText = BuildEnvironment(env);
  pid_t child = ForkDyingWithTest();
  if (child == 0) {
    dup2(outPipe[1], STDERR_FILENO);
    dup2(output >= 0 ? output : outPipe[1], STDOUT_FILENO);
    if (output >= 0) signal(SIGPIPE, SIG_IGN);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    close(null);
    if (closeStandard) {
      close(STDIN_FILENO);
      close(STDOUT_FILENO);
    }
    rlimit most{limit, limit};
    if (limit > 0) setrlimit(RLIMIT_NOFILE, &most);
    alarm(10);  // a program that cannot start ends all the same
    ExecKavlo({}, args, envText, "");
  }
  close(outPipe[1]);
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = read(outPipe[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  close(outPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return {text, ExitCode(status)};
}

// Where /dev/null cannot take the number of a closed standard descriptor, the program ends at
// once with one whole line on standard error. A limit of one descriptor lets the loader of the
// program's libraries and the /dev/null of stdin use number 0, and leaves no number for stdout.
TEST(Startup, ClosedStandardDescriptorsWithoutDevNullEndTheProgram) {
  if (UnderAddressSanitizer) GTEST_SKIP() << "the sanitizers' run-time needs more descriptors";
  auto [err, code] = RunWithDescriptors({"-h"}, {}, 1, true);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(err, "kavlo: a standard descriptor is closed and /dev/null cannot be opened\n");
}

// With one descriptor fewer than a load needs, the file cannot be opened: too many open files.
TEST(Startup, ALoadWithoutADescriptorLeftHasTooManyOpenFiles) {
  if (UnderAddressSanitizer) GTEST_SKIP() << "the sanitizers' run-time needs more descriptors";
  TestWorld world(0);
  std::string file = world.WriteFile("image.bin", std::vector<uint8_t>(16, 0x5A));
  std::vector<std::string> env = {"KAVLO_PORTS=sim:" + (world.dir / "memory.bin").string()};
  std::pair<std::string, int> fewer{"", -1}, enough = RunWithDescriptors({file}, env, 4, false);
  for (rlim_t limit = 5; enough.second != 0 && limit < 64; ++limit) {
    fewer = enough;
    enough = RunWithDescriptors({file}, env, limit, false);
  }
  ASSERT_EQ(enough.second, 0) << enough.first;
  EXPECT_EQ(fewer.second, 4) << fewer.first;
  EXPECT_NE(fewer.first.find(" Too Many Open Files"), std::string::npos) << fewer.first;
}

// A save to standard output that a pipe takes, whose reader has gone: a disk write error.
TEST(Startup, ASaveToAPipeNobodyReadsIsAWriteError) {
  TestWorld world(0);
  std::vector<std::string> env = {"KAVLO_PORTS=sim:" + (world.dir / "memory.bin").string()};
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  close(ends[0]);
  auto [err, code] = RunWithDescriptors({"-", "--save", "0", "FFF"}, env, 0, false, ends[1]);
  close(ends[1]);
  EXPECT_EQ(code, 101) << err;
  EXPECT_TRUE(err.ends_with(" Disk Write Error\n")) << err;
}

// Every line end in emulator memory would be an Enter to the watch: a whole reload each. The
// change is renamed into place, so that the watch reloads it at once, and once.
TEST(Startup, AWatchWithStdinClosedReloadsOnlyForAChange) {
  TestWorld world(0);
  std::string memory =
      world.WriteFile("memory.bin", std::vector<uint8_t>(0x20000, static_cast<uint8_t>('\n')));
  std::vector<uint8_t> image(16, 0x5A);
  std::string file = world.WriteFile("image.bin", image);
  TerminalRun run({file, "--watch"}, {"KAVLO_PORTS=sim:" + memory, "KAVLO_WATCH_SETTLE=0"}, 0);
  ASSERT_TRUE(run.WaitFor("Ctrl-C ends")) << run.output;
  image.push_back('x');
  world.ReplaceFile("image.bin", image);
  ASSERT_TRUE(run.WaitFor("1 byte written")) << run.output;
  run.Signal(SIGINT);
  EXPECT_EQ(run.Exit(), 0);
  size_t reloads = 0;
  for (size_t at = run.output.find("written"); at != std::string::npos;
       at = run.output.find("written", at + 1)) {
    ++reloads;
  }
  EXPECT_EQ(reloads, 1u) << run.output;
  EXPECT_NE(run.output.find("written, 16 unchanged"), std::string::npos) << run.output;
}

// The blink of " Loading..." and the bell after a failed load, as the terminal type can show
// them; NO_COLOR leaves out the blink. Text needs no code: nothing else is an escape. The delays
// of a vt100's codes ("$<2>") are never sent as text.
TEST(Startup, TheCommandLineBlinksAndRingsAsTheTerminalCan) {
  TestWorld world(0);
  std::string memory = (world.dir / "memory.bin").string();
  std::string file = world.WriteFile("bad.hex", std::string(":00000001FF\r\nx\r\n"));
  struct Case {
    std::vector<std::string> env;
    std::string blink;  // the code that starts the blink, or none
    int bells;
  };
  const Case cases[] = {
      {{"TERM=xterm-256color", "NO_COLOR"}, "\x1b[5m", 2},
      {{"TERM=xterm-256color", "NO_COLOR=1"}, "", 2},
      {{"TERM=vt100", "NO_COLOR"}, "\x1b[5m", 2},
      {{"TERM=vt102", "NO_COLOR"}, "\x1b[5m", 2},
      {{"TERM=dumb", "NO_COLOR"}, "", 2},
      {{"TERM=no-such-terminal", "NO_COLOR"}, "", 0},
      {{"TERM", "NO_COLOR"}, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env[0] + " " + c.env[1]);
    std::vector<std::string> env = c.env;
    env.push_back("KAVLO_PORTS=sim:" + memory);
    TerminalRun run({file, "-h"}, env);
    EXPECT_EQ(run.Exit(), 255);
    std::string out = run.output;
    EXPECT_NE(out.find("Invalid file type"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), c.bells) << out;
    EXPECT_EQ(out.find("$<"), std::string::npos) << out;
    if (c.blink.empty()) {
      EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    } else {
      EXPECT_NE(out.find(c.blink + " Loading..."), std::string::npos) << out;
    }
  }
}

}  // namespace
}  // namespace kavlo::test
