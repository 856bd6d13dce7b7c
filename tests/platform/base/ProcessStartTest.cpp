// A process is told by its id and start time together: an id whose process has ended, or that
// names a process started at another time, is no longer the process noted.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace
}  // namespace kavlo::test
