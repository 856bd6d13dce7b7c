// The watch of a file on real files and real inotify, stepped on a clock the test sets: what
// restarts the settle wait, folders on the way that go and come back, symbolic links and a queue
// that overflows. Then standard input through the real binary: an ended or failing input is no
// Enter and no hindrance.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"
#include "platform/files/FileWatch.h"

namespace kavlo::test {
namespace {

namespace fs = std::filesystem;

long long Now = 0;

void Write(const fs::path& path, const std::string& text, bool append = false) {
  std::ofstream(path, append ? std::ios::app : std::ios::trunc) << text;
}

struct FileWatchSteps : ::testing::Test {
  TestWorld files{0};
  FileWatch watch;
  fs::path Path(const std::string& name) const { return files.dir / name; }
  void Start(const std::string& name) {
    watch.clock = [] { return Now; };
    watch.readKeys = false;  // the test's own standard input is none of its business
    std::string error;
    ASSERT_TRUE(StartFileWatch(watch, Path(name).string(), error)) << error;
  }
  void TearDown() override { EndFileWatch(watch); }
  // At ms on the clock: what is done then, and the event the watch gives.
  WatchEvent At(
      long long ms, const std::function<void()>& action = [] {}) {
    Now = ms;
    action();
    return TakeWatchEvent(watch);
  }
};

TEST_F(FileWatchSteps, OnlyTheFilesOwnChangesRestartTheSettleWait) {
  Write(Path("image.bin"), "");
  Start("image.bin");
  auto half = [&] { Write(Path("image.bin"), "first half,"); };
  auto rest = [&] { Write(Path("image.bin"), " second half", true); };
  auto other = [&] { Write(Path("build.log"), "busy"); };
  EXPECT_EQ(At(1000, half), WatchEvent::Nothing);
  EXPECT_EQ(At(1100, other), WatchEvent::Nothing);
  EXPECT_EQ(At(1120, rest), WatchEvent::Nothing);
  EXPECT_EQ(At(1200), WatchEvent::Nothing);  // the half written file stood still 200 ms: too soon
  EXPECT_EQ(At(1260, other), WatchEvent::Nothing);
  EXPECT_EQ(At(1269), WatchEvent::Nothing);
  EXPECT_EQ(At(1270), WatchEvent::Changed);  // 150 ms after the last change of the file itself
  EXPECT_EQ(At(5000, other), WatchEvent::Nothing);
  EXPECT_EQ(At(9000), WatchEvent::Nothing);
}

// The file's folder goes (make clean) and comes back: the file is missing, then loads again.
TEST_F(FileWatchSteps, AFolderOnTheWayThatGoesAndComesBack) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&folder)> gone, back;
  };
  auto make = [](const fs::path& folder) {
    fs::create_directories(folder);
    Write(folder / "image.bin", "new");
  };
  const Case cases[] = {
      {"deleted and made again", [](const fs::path& f) { fs::remove_all(f); }, make},
      {"renamed away and made again", [](const fs::path& f) { fs::rename(f, f.string() + ".old"); },
       make},
      {"renamed away and another renamed in",
       [](const fs::path& f) { fs::rename(f, f.string() + ".old"); },
       [&](const fs::path& f) {
         make(f.string() + ".new");
         fs::rename(f.string() + ".new", f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path folder = Path("out/build");
    fs::remove_all(Path("out"));
    make(folder);
    Start("out/build/image.bin");
    EXPECT_EQ(At(1000, [&] { c.gone(folder); }), WatchEvent::Nothing);
    fs::path moved = Path("out/build.old");
    if (fs::exists(moved)) {  // what is written there is no longer the watched file
      EXPECT_EQ(At(1100, [&] { Write(moved / "image.bin", "elsewhere"); }), WatchEvent::Nothing);
    }
    EXPECT_EQ(At(1150), WatchEvent::Missing);
    EXPECT_EQ(At(2000, [&] { c.back(folder); }), WatchEvent::Nothing);
    EXPECT_EQ(At(2150), WatchEvent::Changed);
    EXPECT_EQ(At(3000, [&] { Write(folder / "image.bin", "again"); }), WatchEvent::Nothing);
    EXPECT_EQ(At(3150), WatchEvent::Changed);
    EndFileWatch(watch);
  }
}

// Two folders on the way missing: each is watched for in turn, from the nearest that exists.
TEST_F(FileWatchSteps, FoldersMissingFromTheStartAreWaitedFor) {
  Start("a/b/image.bin");
  EXPECT_EQ(At(1000, [&] { fs::create_directory(Path("a")); }), WatchEvent::Nothing);
  EXPECT_EQ(At(1150), WatchEvent::Missing);
  EXPECT_EQ(At(2000, [&] { fs::create_directory(Path("a/b")); }), WatchEvent::Nothing);
  EXPECT_EQ(At(2150), WatchEvent::Nothing);  // still missing, and said so once
  EXPECT_EQ(At(3000, [&] { Write(Path("a/b/image.bin"), "at last"); }), WatchEvent::Nothing);
  EXPECT_EQ(At(3150), WatchEvent::Changed);
}

// A symbolic link: its target's folder is watched too, and the link made to name another file
// moves the watch there.
TEST_F(FileWatchSteps, ALinkIsFollowedToItsTarget) {
  fs::create_directories(Path("links"));
  fs::create_directories(Path("first"));
  fs::create_directories(Path("second"));
  Write(Path("first/image.bin"), "one");
  Write(Path("second/image.bin"), "two");
  fs::create_symlink("../first/image.bin", Path("links/image.bin"));
  Start("links/image.bin");
  EXPECT_EQ(At(1000, [&] { Write(Path("first/image.bin"), "changed"); }), WatchEvent::Nothing);
  EXPECT_EQ(At(1150), WatchEvent::Changed);
  auto repoint = [&] {
    fs::create_symlink(Path("second/image.bin"), Path("links/new"));
    fs::rename(Path("links/new"), Path("links/image.bin"));
  };
  EXPECT_EQ(At(2000, repoint), WatchEvent::Nothing);
  EXPECT_EQ(At(2150), WatchEvent::Changed);
  EXPECT_EQ(At(3000, [&] { Write(Path("first/image.bin"), "old target"); }), WatchEvent::Nothing);
  EXPECT_EQ(At(3150), WatchEvent::Nothing);
  EXPECT_EQ(At(4000, [&] { Write(Path("second/image.bin"), "new"); }), WatchEvent::Nothing);
  EXPECT_EQ(At(4150), WatchEvent::Changed);
}

// More events than the queue holds: the file's own change is lost in them, and the overflow
// counts as a change.
TEST_F(FileWatchSteps, AnOverflowOfTheQueueIsAChange) {
  Write(Path("image.bin"), "");
  Start("image.bin");
  long limit = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  // Two files written in turn, so that no event merges with the one before it.
  int first = open(Path("a.log").c_str(), O_WRONLY | O_CREAT, 0644);
  int second = open(Path("b.log").c_str(), O_WRONLY | O_CREAT, 0644);
  for (long i = 0; i <= limit; ++i) ASSERT_EQ(write(i % 2 == 0 ? first : second, "x", 1), 1);
  close(first);
  close(second);
  EXPECT_EQ(At(1000, [&] { Write(Path("image.bin"), "lost in the flood"); }), WatchEvent::Nothing);
  EXPECT_EQ(At(1150), WatchEvent::Changed);
}

struct FileWatch : ::testing::Test {
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::vector<uint8_t> image = RandomBytes(4096, 41);
  std::string path = files.WriteFile("image.bin", image);
  // The change is renamed into place, so that the watch may reload it at once.
  std::vector<std::string> Env() { return {"KAVLO_PORTS=sim:" + memory, "KAVLO_WATCH_SETTLE=0"}; }
  // Ten bytes of the image changed.
  void ChangeImage() {
    for (size_t i = 200; i < 210; ++i) image[i] = static_cast<uint8_t>(~image[i]);
    files.ReplaceFile("image.bin", image);
  }
  static bool AnyRowHolds(const PtySession& session, const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
      if (session.Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(FileWatch, AnEndedStandardInputIsNoEnterAndChangesStillReload) {
  std::string none;
  PtySession session({path, "--watch"}, Env(), 25, 80, &none);
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching " + path));
  ChangeImage();
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Complete: 10 bytes written, 4086 unchanged, "));
  EXPECT_FALSE(AnyRowHolds(session, "  Complete: 4096 bytes written, "));  // no whole load
  session.Signal(SIGINT);
  EXPECT_EQ(session.WaitForExit(), 0);
  std::vector<uint8_t> held = TestWorld::ReadFile(memory);
  held.resize(image.size());
  EXPECT_TRUE(held == image);
}

// Reads fd until what came holds text, or 10 s pass without it.
bool ReadUntil(int fd, const std::string& text, std::string& seen) {
  pollfd ready{fd, POLLIN, 0};
  while (seen.find(text) == std::string::npos) {
    char buffer[4096];
    if (poll(&ready, 1, 10000) <= 0) return false;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Standard input that cannot be read at all (a folder): keys are given up, the file still counts.
TEST_F(FileWatch, AStandardInputThatFailsIsGivenUpAndChangesStillReload) {
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  int folder = open(files.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  pid_t child = StartKavlo({path, "--watch"}, Env(), "", folder, out[1]);
  close(folder);
  close(out[1]);
  std::string seen;
  EXPECT_TRUE(ReadUntil(out[0], "kavlo: watching " + path, seen));
  ChangeImage();
  EXPECT_TRUE(ReadUntil(out[0], "  Complete: 10 bytes written, 4086 unchanged, ", seen)) << seen;
  kill(child, SIGINT);
  EXPECT_EQ(WaitForKavlo(child), 0);
  close(out[0]);
}

}  // namespace
}  // namespace kavlo::test
