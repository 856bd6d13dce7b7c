#include "EndsWithTest.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

// A child forked with PR_SET_PDEATHSIG dies with the test process, but not what it runs after a
// change of user (setpriv, unshare -U: the kernel clears the setting), nor what a shell or
// /usr/bin/time it runs starts in turn; a process group or session of its own escapes a group
// kill, and a test process killed by its time-out runs no destructor. So each test process puts a
// mark of its own into the environment, which every program it starts inherits through all of
// that; at the end of each test, and by a watchdog once the test process has ended, every process
// still carrying the mark is killed.
namespace kavlo::test {
namespace {

// The marks of the test processes a program descends from, separated by colons: a test process
// started by a test carries its starter's mark as well as its own.
constexpr char MarkVariable[] = "KAVLO_TEST_MARKS";

// A descriptor that stands for process pid, which no other process that takes its id once it has
// ended is ever reached by. (Debian 12's <sys/pidfd.h> gives C++ no C linkage for its calls.)
int OpenProcess(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Whether the environment of the process that pid stands for carries mark.
bool CarriesMark(pid_t pid, const std::string& mark) {
  int fd = open(("/proc/" + std::to_string(pid) + "/environ").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;          // gone, or another user's that this one may not read
  std::string environment(1, '\0');  // each entry then starts after a NUL
  char buffer[65536];
  ssize_t n = 0;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) {
    environment.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  const std::string key = std::string(1, '\0') + MarkVariable + "=";
  size_t from = environment.find(key);
  if (from == std::string::npos) return false;
  from += key.size();
  std::string marks(1, ':');  // each mark then stands between colons
  marks.append(environment, from, environment.find('\0', from) - from).push_back(':');
  return marks.find(':' + mark + ':') != std::string::npos;
}

// Kills every other process that carries mark, until none is left (one may be starting another as
// it is killed), and reaps those that are this process's children. Each is held by a pidfd from
// the look at its environment to the kill, so that no process that took a freed id is hit.
void KillMarked(const std::string& mark) {
  for (int round = 0; round < 50; ++round) {
    bool killed = false;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return;
    while (dirent* entry = readdir(proc)) {
      pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0 || pid == getpid()) continue;
      int process = OpenProcess(pid);
      if (process < 0) continue;
      if (CarriesMark(pid, mark) &&
          syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0) == 0) {
        killed = true;
        siginfo_t info{};
        waitid(P_PIDFD, static_cast<id_t>(process), &info, WEXITED);  // fails for another's child
      }
      close(process);
    }
    closedir(proc);
    if (!killed) return;
  }
}

// This test process's own mark.
std::string& OwnMark() {
  static std::string mark;
  return mark;
}

// Waits, in a session of its own and holding nothing of the test's (a time-out's kill of the test's
// process group or tree misses it, and the test's output ends with the test), for the test
// process that test stands for to end; then kills what carries its mark.
[[noreturn]] void WatchOver(int test) {
  setsid();
  prctl(PR_SET_NAME, "kavlo-test-end");
  int watched = fcntl(test, F_DUPFD, 3);  // clear of the standard descriptors
  int null = open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
  dup2(watched, 3);
  close_range(4, ~0U, 0);
  pollfd ended{3, POLLIN, 0};
  while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
  }
  KillMarked(OwnMark());
  _exit(0);
}

struct KillMarkedAtTestEnd : ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    KillMarked(OwnMark());
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
      // children that ended on their own and were never waited for
    }
  }
};

// As each test program starts, before any test runs and while it has only one thread; and the end
// of each of its tests.
const bool Marked = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new KillMarkedAtTestEnd);
  MarkAsTestProcess();
  return true;
}();

}  // namespace

// The mark, added to those of the test processes this one descends from, and the watchdog: a
// grandchild, so that it is no child of the test's.
void MarkAsTestProcess() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  OwnMark() = std::to_string(getpid()) + "." + std::to_string(now.tv_sec) + "." +
              std::to_string(now.tv_nsec);
  const char* earlier = std::getenv(MarkVariable);
  std::string marks =
      earlier != nullptr && *earlier != '\0' ? earlier + (":" + OwnMark()) : OwnMark();
  setenv(MarkVariable, marks.c_str(), 1);
  int self = OpenProcess(getpid());
  if (self < 0) return;
  pid_t middle = fork();
  if (middle == 0) {
    if (fork() == 0) WatchOver(self);
    _exit(0);
  }
  close(self);
  if (middle > 0) waitpid(middle, nullptr, 0);
}

}  // namespace kavlo::test
