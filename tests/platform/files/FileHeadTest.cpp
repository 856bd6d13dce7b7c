// The first bytes of a file before it is loaded: a plain file gives them and tells whether they
// are all of it; a FIFO keeps its bytes for the load, and what is missing gives nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "TestWorld.h"
#include "platform/files/FileHead.h"

namespace kavlo::test {
namespace {

TEST(FileHead, APlainFileGivesUpToTheLimitAndWhetherThatIsAll) {
  TestWorld files(0);
  struct Case {
    std::string text;
    std::string head;
    bool whole;
  };
  for (const Case& c : {Case{"", "", true}, Case{"S0030000FC", "S0030000", false},
                        Case{"S0030000", "S0030000", true}, Case{"S003", "S003", true}}) {
    FileHead head = ReadPlainFileHead(files.WriteFile("image.srec", c.text), 8);
    EXPECT_EQ(head.bytes, c.head) << c.text;
    EXPECT_EQ(head.whole, c.whole) << c.text;
  }
}

// A read at the end of the file gives 0 and leaves errno as it was: an EINTR of some earlier
// call is no reason to read again, which would never end.
TEST(FileHead, AStaleInterruptionIsNoReasonToReadAgain) {
  TestWorld files(0);
  std::string name = files.WriteFile("image.srec", std::string("S003"));
  pid_t child = fork();
  if (child == 0) {
    alarm(5);
    errno = EINTR;
    FileHead head = ReadPlainFileHead(name, 8);
    _exit(head.bytes == "S003" && head.whole ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Only an empty plain file is known to be whole and empty; of anything else nothing is known.
TEST(FileHead, AFifoAFolderOrAMissingNameGiveNothing) {
  TestWorld files(0);
  std::string fifo = (files.dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int ends = open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // reader and writer at once
  ASSERT_GE(ends, 0);
  ASSERT_EQ(write(ends, "S003", 4), 4);
  for (const std::string& name : {fifo, files.dir.string(), (files.dir / "missing").string()}) {
    FileHead head = ReadPlainFileHead(name, 8);
    EXPECT_EQ(head.bytes, "") << name;
    EXPECT_FALSE(head.whole) << name;
  }
  char kept[8] = {};
  EXPECT_EQ(read(ends, kept, sizeof kept), 4);  // still there for the load
  EXPECT_EQ(std::string(kept), "S003");
  close(ends);
}

}  // namespace
}  // namespace kavlo::test
