// Waiting for the watched file through the real binary's --watch in a pseudo-terminal: only
// events of that file count, and standard input that has ended is no Enter and no hindrance.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "PtySession.h"
#include "RunKavlo.h"
#include "TestWorld.h"

namespace kavlo::test {
namespace {

struct FileWatch : ::testing::Test {
  TestWorld files{0};
  std::string memory = (files.dir / "memory.bin").string();
  std::vector<uint8_t> image = RandomBytes(4096, 41);
  std::string path = files.WriteFile("image.bin", image);
  std::vector<std::string> Env() { return {"KAVLO_PORTS=sim:" + memory}; }
  // Ten bytes of the image changed and written in place.
  void ChangeImage() {
    for (size_t i = 200; i < 210; ++i) image[i] = static_cast<uint8_t>(~image[i]);
    files.WriteFile("image.bin", image);
  }
  static bool AnyRowHolds(const PtySession& session, const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
      if (session.Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(FileWatch, AnotherFileOfTheFolderIsNoChange) {
  PtySession session({path, "--watch"}, Env());
  ASSERT_TRUE(session.WaitForTextOnAnyRow("kavlo: watching " + path));
  files.WriteFile("other.bin", RandomBytes(100, 1));
  // A reload would follow the file's settling moment; give it ample time to show.
  EXPECT_FALSE(session.WaitForTextOnAnyRow(" bytes written, ", 1500));
  ChangeImage();
  EXPECT_TRUE(session.WaitForTextOnAnyRow("  Complete: 10 bytes written, 4086 unchanged, "));
  session.Signal(SIGINT);
  EXPECT_EQ(session.WaitForExit(), 0);
}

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

// Standard input that cannot be read at all (a folder): keys are given up, the file still counts.
TEST_F(FileWatch, AStandardInputThatFailsIsGivenUpAndChangesStillReload) {
  std::string out = (files.dir / "out.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, files.dir.c_str(), O_RDONLY | O_DIRECTORY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> args = {KavloBinary(), path, "--watch"};
  std::vector<std::string> env = BuildEnvironment(Env());
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, KavloBinary(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  auto outHolds = [&](const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      std::stringstream all;
      all << std::ifstream(out).rdbuf();
      if (all.str().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  EXPECT_TRUE(outHolds("kavlo: watching " + path));
  ChangeImage();
  EXPECT_TRUE(outHolds("  Complete: 10 bytes written, 4086 unchanged, "));
  kill(child, SIGINT);
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace kavlo::test
