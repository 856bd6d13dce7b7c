// Start-up: the video set-up that the frames drawn straight into video memory need, in-process,
// and through the real binary the notice of the stand-in simulator and the standard descriptors
// a caller left closed.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "RunKavlo.h"
#include "TestWorld.h"
#include "screen/Frames.h"
#include "startup/Startup.h"

namespace kavlo::test {
namespace {

TEST(Startup, SetupVideoPointsTheFramesAtTheColourScreen) {
  TestWorld world(0);
  VideoSegment = 0;
  SetupVideo();
  EXPECT_EQ(VideoSegment, 0xB800);
  FrameBox('d', 'd', 28, 9, 50, 5, 0x0F);
  EXPECT_EQ(TestWorld::Cell(28, 9), (ScreenCell{201, 0x0F}));
}

TEST(Startup, ACommandLineLoadTellsTheStandInOnStderr) {
  TestWorld world(0);
  std::string image = world.WriteFile("image.bin", std::vector<uint8_t>(16, 0x5A));
  Outcome o =
      RunKavlo({image}, {"KAVLO_PORTS", "XDG_STATE_HOME=" + (world.dir / "state").string()});
  if (o.err.find("no printer port found") == std::string::npos && o.code == 0)
    GTEST_SKIP() << "this machine has a port";
  EXPECT_EQ(o.code, 0) << o.err;
  std::string notice = "kavlo: no printer port found; the simulated emulator in " +
                       (world.dir / "state/kavlo/emulator.bin").string() + " stands in for LPT1\n";
  EXPECT_NE(o.err.find(notice), std::string::npos) << o.err;
  EXPECT_EQ(o.out.find("simulated emulator"), std::string::npos) << o.out;
}

// kavlo with one standard descriptor closed and the other two on a pseudo-terminal, so that the
// menu program runs too; what it writes there is kept as it comes.
class ClosedDescriptor {
 public:
  ClosedDescriptor(int closed, const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    openpty(&master_, &slave, nullptr, nullptr, &size);
    std::vector<std::string> settings = {"TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL"};
    settings.insert(settings.end(), env.begin(), env.end());
    std::vector<std::string> envText = BuildEnvironment(settings);
    child_ = fork();
    if (child_ == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
      close(master_);
      close(slave);
      close(closed);
      ExecKavlo({}, args, envText, "");
    }
    close(slave);
  }
  ~ClosedDescriptor() {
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
    ClosedDescriptor run(c.closed, c.args, {"KAVLO_PORTS=sim:" + memory});
    EXPECT_EQ(run.Exit(), c.code) << run.output;
    EXPECT_TRUE(TestWorld::ReadFile(memory) == c.memory);
    if (c.args.empty()) {
      EXPECT_NE(run.output.find("EPROM Emulator KAVLO"), std::string::npos);  // drawn, then the end
      EXPECT_EQ(run.output.find("Next page"), std::string::npos);             // of its keys at once
    }
  }
}

// Every line end in emulator memory would be an Enter to the watch: a whole reload each.
TEST(Startup, AWatchWithStdinClosedReloadsOnlyForAChange) {
  TestWorld world(0);
  std::string memory =
      world.WriteFile("memory.bin", std::vector<uint8_t>(0x20000, static_cast<uint8_t>('\n')));
  std::string file = world.WriteFile("image.bin", std::vector<uint8_t>(16, 0x5A));
  ClosedDescriptor run(0, {file, "--watch"}, {"KAVLO_PORTS=sim:" + memory});
  ASSERT_TRUE(run.WaitFor("Ctrl-C ends")) << run.output;
  std::ofstream(file, std::ios::binary | std::ios::app) << 'x';
  ASSERT_TRUE(run.WaitFor("bytes written")) << run.output;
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

}  // namespace
}  // namespace kavlo::test
