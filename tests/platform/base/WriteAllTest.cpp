// Writing everything to a pipe: through signals and partial writes, and giving up on an error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "RunKavlo.h"
#include "platform/base/WriteAll.h"

namespace kavlo::test {
namespace {

struct Written {
  std::string bytes;  // what came out of the pipe
  bool exited = false;
};

int Acks = -1;  // in the child: where Tick says that a signal has come

void Tick(int) {
  char byte = 1;
  if (Acks >= 0) [[maybe_unused]]
    ssize_t n = ::write(Acks, &byte, 1);
}

// Runs write in a child whose end of a pipe is fd; an alarm ends a child that never gives up.
// With interrupt, the pipe is read a piece at a time, and after each piece a signal cuts the
// child's blocked write short (the handler does not restart it).
Written WriteInChild(const std::function<void(int fd)>& write, bool closeReader,
                     bool interrupt = false) {
  struct sigaction tick {
  }, before{};
  tick.sa_handler = Tick;
  sigaction(SIGUSR1, &tick, &before);
  int pipeEnds[2], acks[2];
  EXPECT_EQ(pipe(pipeEnds), 0);
  EXPECT_EQ(pipe(acks), 0);
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    Acks = acks[1];
    alarm(5);
    write(pipeEnds[1]);
    _exit(0);
  }
  close(pipeEnds[1]);
  close(acks[1]);
  if (closeReader) close(pipeEnds[0]);
  Written result;
  // With the pipe full and nothing read, the first signal cuts the write short and later ones
  // meet a write that has moved nothing: it fails with EINTR. Each comes once the child waits in
  // its write, and the next once the child has taken it.
  for (int i = 0; interrupt && i < 3; ++i) {
    EXPECT_TRUE(WaitUntilBlockedIn(child, {SYS_write}));
    kill(child, SIGUSR1);
    char ack = 0;
    EXPECT_EQ(read(acks[0], &ack, 1), 1);
  }
  char buffer[4096];
  ssize_t n = 0;
  while (!closeReader && (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
    result.bytes.append(buffer, static_cast<size_t>(n));
    if (interrupt) kill(child, SIGUSR1);
  }
  if (!closeReader) close(pipeEnds[0]);
  close(acks[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  sigaction(SIGUSR1, &before, nullptr);
  return result;
}

TEST(WriteAll, EveryByteOnceThroughSignalsAndPartialWrites) {
  std::string data(1 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 / 4096);
  Written out = WriteInChild([&](int fd) { WriteAll(fd, data.data(), data.size()); }, false, true);
  EXPECT_TRUE(out.exited);
  EXPECT_TRUE(out.bytes == data) << out.bytes.size();
}

TEST(WriteAll, AnEarlierInterruptedCallDoesNotRepeatTheBytes) {
  Written out = WriteInChild(
      [](int fd) {
        errno = EINTR;  // left over from some earlier call
        WriteAll(fd, "abc", 3);
      },
      false);
  EXPECT_TRUE(out.exited);
  EXPECT_EQ(out.bytes, "abc");
}

TEST(WriteAll, GivesUpWhenNobodyReads) {
  Written out = WriteInChild(
      [](int fd) {
        signal(SIGPIPE, SIG_IGN);
        WriteAll(fd, "abc", 3);
      },
      true);
  EXPECT_TRUE(out.exited);  // back at once, not writing for ever
}

// A device at its end takes no more bytes and says so with a count of 0, not an error; a stale
// EINTR of some earlier call stays in errno. The write gives up rather than trying for ever.
TEST(WriteAll, GivesUpWhenAWriteMovesNothing) {
  int console = open("/dev/vcs", O_WRONLY | O_CLOEXEC);
  if (console < 0) GTEST_SKIP() << "no virtual console memory to write";
  ASSERT_GT(lseek(console, 0, SEEK_END), 0);
  Written out = WriteInChild(
      [console](int) {
        errno = EINTR;
        WriteAll(console, "abc", 3);
      },
      false);
  close(console);
  EXPECT_TRUE(out.exited);  // back at once
  EXPECT_EQ(out.bytes, "");
}

}  // namespace
}  // namespace kavlo::test
