// Waiting for the watched file through the real binary's --watch in a pseudo-terminal: only
// events of that file count, and standard input that has ended is no Enter and no hindrance.
#include <gtest/gtest.h>
#include <signal.h>

#include "PtySession.h"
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

}  // namespace
}  // namespace kavlo::test
