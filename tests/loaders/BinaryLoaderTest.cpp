#include <gtest/gtest.h>
#include <signal.h>

#include "FaultyEmulator.h"
#include "PtySession.h"
#include "TestWorld.h"
#include "loaders/BinaryLoader.h"
#include "platform/Console.h"
#include "platform/Presenter.h"

namespace kavlo::test {
namespace {

struct BinaryLoader : ::testing::Test {
  TestWorld world{1};
  LoadMethodCode method = AllBytes;
  bool verify = false;
  LoadOutcome outcome;
  LoadResult result = 77;
  void Load(const std::vector<uint8_t>& bytes, int32_t offset) {
    LoadRequest request{.fileName = world.WriteFile("image.bin", bytes), .offset = offset};
    request.target.verify = verify;
    request.method = method;
    outcome = LoadBinaryImage(request);
    result = outcome.result;
  }
};

TEST_F(BinaryLoader, SelectsByPositionInTheWholeFileAcrossBlocks) {
  std::vector<uint8_t> image = RandomBytes(1537, 11);
  struct Case {
    LoadMethodCode method;
    size_t first, count;
  };
  for (Case c : {Case{AllBytes, 0, 1537}, Case{EvenBytes, 0, 769}, Case{OddBytes, 1, 768}}) {
    std::fill(world.Memory(), world.Memory() + 0x20000, 0xFF);
    method = c.method;
    Load(image, 0x300);
    EXPECT_EQ(result, 0);
    size_t step = c.method == AllBytes ? 1 : 2;
    for (size_t k = 0; k < c.count; ++k) {
      ASSERT_EQ(world.Memory()[0x300 + k], image[c.first + k * step]) << int(c.method) << " " << k;
    }
    EXPECT_EQ(world.Memory()[0x300 + c.count], 0xFF);
    EXPECT_EQ(world.Memory()[0x2FF], 0xFF);
  }
}

TEST_F(BinaryLoader, SmallFilesAndTheProgressLine) {
  method = OddBytes;
  Load({0x42}, 0x10);  // odd bytes of a one-byte file: nothing
  EXPECT_EQ(result, 0);
  EXPECT_EQ(world.Memory()[0x10], 0xFF);
  EXPECT_EQ(outcome.firstAddress, 0x10);
  EXPECT_TRUE(outcome.refresh);
  EXPECT_EQ(TestWorld::Row(2).substr(0, 12), " Loading... ");
  EXPECT_EQ(TestWorld::Cell(2, 2).attribute, 0x07);  // steady again
  EXPECT_EQ(TextAttr, 0x07);
  method = EvenBytes;
  Load({1, 2, 3}, 0x20);
  EXPECT_EQ(world.Memory()[0x20], 1);
  EXPECT_EQ(world.Memory()[0x21], 3);
  EXPECT_EQ(world.Memory()[0x22], 0xFF);
  TextAttr = 0x1E;  // another colour: only the blink comes and goes
  Load({4}, 0x30);
  EXPECT_EQ(TextAttr, 0x1E);
}

TEST_F(BinaryLoader, TheRunningAddressGoesOnPast7FFFFFFFAsA32BitCount) {
  // A 2 GiB file at offset FFFFF gets there; an offset just below it is the short way.
  std::vector<uint8_t> image = RandomBytes(32, 12);
  verify = true;
  Load(image, 0x7FFFFFF0);
  EXPECT_EQ(result, 0);
  for (size_t k = 0; k < 16; ++k) {
    EXPECT_EQ(world.Memory()[0x1FFF0 + k], image[k]) << k;  // 7FFFFFF0.. send bits 0..16
    EXPECT_EQ(world.Memory()[k], image[16 + k]) << k;       // 80000000.. on to 0
  }
}

TEST_F(BinaryLoader, VerifyStopsAtTheTenthByte) {
  FaultyEmulator fault(PrinterPorts[0].sim, 0x109);
  InstallFault(fault);
  verify = true;
  std::vector<uint8_t> image = RandomBytes(20, 12);
  Load(image, 0x100);
  EXPECT_EQ(result, VerifyMismatch);
  EXPECT_EQ(outcome.failure, "Writing KAVLO error...");
  for (int k = 0; k < 9; ++k) EXPECT_EQ(world.Memory()[0x100 + k], image[k]);
  EXPECT_EQ(world.Memory()[0x109], image[9] ^ 0x5A);  // written, read back different
  EXPECT_EQ(world.Memory()[0x10A], 0xFF);             // the rest not
  EXPECT_EQ(outcome.firstAddress, 0x100);
  EXPECT_TRUE(outcome.refresh);
}

// On the screen face " Loading..." reaches the user before the load starts: a load through a
// real port takes seconds, and the text is its only sign of progress.
TEST_F(BinaryLoader, TheProgressTextIsShownBeforeTheFirstByte) {
  struct Snapshot : ScreenPresenter {
    uint8_t* memory;
    std::vector<std::pair<std::string, uint8_t>> seen;  // row 2 and the first target byte
    void Present(const TextScreen&) override { seen.push_back({TestWorld::Row(2), memory[0x40]}); }
    void Bell() override {}
  } snapshot;
  snapshot.memory = world.Memory();
  SetScreenPresenter(&snapshot);
  Load({0x12, 0x34}, 0x40);
  SetScreenPresenter(nullptr);
  bool shownBeforeWriting = false;
  for (const auto& [row, firstByte] : snapshot.seen) {
    shownBeforeWriting =
        shownBeforeWriting || (row.substr(0, 11) == " Loading..." && firstByte == 0xFF);
  }
  EXPECT_TRUE(shownBeforeWriting);
  EXPECT_EQ(world.Memory()[0x40], 0x12);
}

// The progress line of a long load counts the file's bytes gone through, a block at a time. On a
// paced simulator, with the line shown from the start, it is redrawn while the load runs.
TEST(BinaryLoaderProgress, CountsTheBytesOfTheFileGoneThrough) {
  TestWorld files{0};
  std::string image = files.WriteFile("image.bin", RandomBytes(8192, 23));
  PtySession session({image}, {"KAVLO_PORTS=sim:" + (files.dir / "memory.bin").string() + "@1us",
                               "KAVLO_PROGRESS_AFTER=0"});
  // The counts the lines have shown so far, from all the terminal was sent.
  auto counts = [&] {
    std::vector<unsigned long> shown;
    const std::string& sent = session.Received();
    for (size_t of = sent.find(" of 8192 bytes"); of != std::string::npos;
         of = sent.find(" of 8192 bytes", of + 1)) {
      shown.push_back(std::stoul(sent.substr(sent.rfind(' ', of - 1) + 1)));
    }
    return shown;
  };
  ASSERT_TRUE(session.WaitFor([&] { return counts().size() >= 2; }));
  for (unsigned long done : counts()) {
    EXPECT_LT(done, 8192u);
    EXPECT_EQ(done % 512, 0u) << done;
  }
  EXPECT_GT(counts()[1], counts()[0]);
  session.Signal(SIGTERM);
  EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
}

TEST_F(BinaryLoader, AFileThatCannotBeOpenedChangesNothing) {
  outcome = LoadBinaryImage(LoadRequest{.fileName = (world.dir / "missing").string()});
  EXPECT_EQ(outcome.result, 2);
  EXPECT_FALSE(outcome.firstAddress);
  EXPECT_FALSE(outcome.refresh);
  EXPECT_EQ(TestWorld::Row(1), std::string(80, ' '));
}

TEST_F(BinaryLoader, ShowFileErrorWritesOnlyKnownCodes) {
  ShowFileError(0);
  ShowFileError(7);
  EXPECT_EQ(WhereY(), 1);
  EXPECT_EQ(WhereX(), 1);
  ShowFileError(152);
  EXPECT_EQ(TestWorld::Row(1).substr(0, 16), " Drive Not Read ");
  EXPECT_EQ(WhereY(), 2);
}

}  // namespace
}  // namespace kavlo::test
