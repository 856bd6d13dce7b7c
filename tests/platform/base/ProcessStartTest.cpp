// A process is told by its id and start time together: an id whose process has ended, or that
// names a process started at another time, is no longer the process noted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <string>

#include "platform/base/ProcessStart.h"

namespace kavlo::test {
namespace {

TEST(ProcessStart, AProcessIsItsIdAndItsStartTogether) {
  uint64_t own = ProcessStartTicks(getpid());
  EXPECT_NE(own, 0u);
  EXPECT_TRUE(ProcessLives(getpid(), own));
  EXPECT_FALSE(ProcessLives(getpid(), own + 1));  // the id, gone to a later process
  EXPECT_FALSE(ProcessLives(getpid(), 0));
  EXPECT_EQ(ProcessStartTicks(0), 0u);
  EXPECT_EQ(ProcessStartTicks(-1), 0u);
  pid_t child = fork();
  if (child == 0) _exit(0);
  // Ended and not yet reaped: its id is still taken, but the process has gone.
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(ProcessStartTicks(child), 0u);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(ProcessStartTicks(child), 0u);
}

// A holder that ends between the open of its stat file and the read of it: the read fails, and
// the process has gone, with no exception.
TEST(ProcessStart, AProcessReapedWhileItsStatIsOpenHasGone) {
  pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  std::string path = "/proc/" + std::to_string(child) + "/stat";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  uint64_t start = ProcessStartTicksFromStat(fd);
  EXPECT_NE(start, 0u);
  EXPECT_EQ(start, ProcessStartTicks(child));
  // Clock ticks since the machine booted: the child started just now.
  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  EXPECT_NEAR(static_cast<double>(start) / static_cast<double>(sysconf(_SC_CLK_TCK)),
              static_cast<double>(boot.tv_sec), 60.0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(ProcessStartTicksFromStat(fd), 0u);
  close(fd);
}

// The program's name may hold spaces, parentheses and digits: the start is still the start.
TEST(ProcessStart, ANameLikeFieldsIsNoField) {
  pid_t child = fork();
  if (child == 0) {
    uint64_t before = ProcessStartTicks(getpid());
    prctl(PR_SET_NAME, ") Z 1 2 3 (x");
    _exit(before != 0 && ProcessStartTicks(getpid()) == before ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace kavlo::test
