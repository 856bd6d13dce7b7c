#include <gtest/gtest.h>
#include <signal.h>

#include "FaultyEmulator.h"
#include "PtySession.h"
#include "TestWorld.h"
#include "loaders/BinaryLoader.h"
#include "loaders/ImageWriters.h"
#include "platform/dos/Console.h"
#include "platform/terminal/Presenter.h"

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
  ASSERT_TRUE(outcome.mismatch);
  EXPECT_EQ(outcome.mismatch->address, 0x109);
  EXPECT_EQ(outcome.mismatch->wrote, image[9]);
  EXPECT_EQ(outcome.mismatch->readBack, image[9] ^ 0x5A);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(world.Memory()[0x100 + k], image[k]);
  EXPECT_EQ(world.Memory()[0x109], image[9] ^ 0x5A);  // written, read back different
  EXPECT_EQ(world.Memory()[0x10A], 0xFF);             // the rest not
  EXPECT_EQ(outcome.firstAddress, 0x100);
  EXPECT_TRUE(outcome.refresh);
}

// A port that batches reads back a block after writing it: the first difference is reported, and
// the bytes after it in the block have been written.
TEST_F(BinaryLoader, VerifyOnABatchingPortReportsTheFirstDifferenceOfTheBlock) {
  BatchingFaultyEmulator fault(PrinterPorts[0].sim, 0x109);
  InstallFault(fault);
  verify = true;
  std::vector<uint8_t> image = RandomBytes(5000, 13);
  Load(image, 0x100);
  EXPECT_EQ(result, VerifyMismatch);
  ASSERT_TRUE(outcome.mismatch);
  EXPECT_EQ(outcome.mismatch->address, 0x109);
  EXPECT_EQ(outcome.mismatch->wrote, image[9]);
  EXPECT_EQ(outcome.mismatch->readBack, image[9] ^ 0x5A);
  // The first block is 4096 bytes: written whole, the rest not.
  for (int k = 10; k < 4096; ++k) ASSERT_EQ(world.Memory()[0x100 + k], image[k]) << k;
  EXPECT_EQ(world.Memory()[0x100 + 4096], 0xFF);
  // A block that reads back right goes on; the last block is read back at the end.
  BatchingFaultyEmulator late(PrinterPorts[0].sim, 0x1100);
  InstallFault(late);
  Load(image, 0x100);
  ASSERT_TRUE(outcome.mismatch);
  EXPECT_EQ(outcome.mismatch->address, 0x1100);
  EXPECT_EQ(world.Memory()[0x100 + 4999], image[4999]);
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

// The progress line of a long load counts the bytes of the image, for every format: the bytes
// the load method takes of a binary file, a block at a time, and the data of a HEX file, whose
// text is near three times as long. On a paced simulator, with the line shown from the start and
// drawn again every millisecond, it is redrawn while the load runs; the image is large enough
// that the load runs on for over 2 s after the lines the test waits for, so that the test's
// signal, even a late one, comes before its end.
TEST(LoadProgress, CountsTheBytesOfTheImage) {
  TestWorld files{0};
  std::vector<uint8_t> image = RandomBytes(65536, 23);
  std::string hex;
  WriteIntelHexImage(hex, 0, image.data(), image.size());
  struct Case {
    std::vector<std::string> args;
    uint64_t low, high;  // the total shown
    uint64_t block;      // the counts go by
  };
  for (const Case& c : {Case{{files.WriteFile("image.bin", image)}, 65536, 65536, 512},
                        Case{{files.WriteFile("image.bin", image), "-e"}, 32768, 32768, 256},
                        Case{{files.WriteFile("image.hex", hex), "-h"}, 64000, 67200, 16}}) {
    PtySession session(c.args, {"KAVLO_PORTS=sim:" + (files.dir / "memory.bin").string() + "@250ns",
                                "KAVLO_PROGRESS_AFTER=0", "KAVLO_PROGRESS_EVERY=1"});
    // The counts and totals the lines have shown so far, from all the terminal was sent.
    auto shown = [&] {
      std::vector<std::pair<uint64_t, uint64_t>> lines;
      const std::string& sent = session.Received();
      for (size_t of = sent.find(" of "); of != std::string::npos; of = sent.find(" of ", of + 1)) {
        size_t done = sent.rfind(' ', of - 1) + 1;
        if (sent.compare(sent.find(' ', of + 4), 6, " bytes") != 0) continue;
        lines.emplace_back(std::stoull(sent.substr(done)), std::stoull(sent.substr(of + 4)));
      }
      return lines;
    };
    ASSERT_TRUE(session.WaitFor([&] { return shown().size() >= 3; })) << c.args.back();
    for (auto [done, total] : shown()) {
      EXPECT_LT(done, total) << c.args.back();
      EXPECT_EQ(done % c.block, 0u) << c.args.back() << " " << done;
      EXPECT_GE(total, c.low) << c.args.back();
      EXPECT_LE(total, c.high) << c.args.back();
    }
    EXPECT_GT(shown()[2].first, shown()[1].first) << c.args.back();
    session.Signal(SIGTERM);
    EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
  }
}

// A pipe is read to its end before the load: its total is known as a file's is, binary or
// records.
TEST(LoadProgress, FromAPipeTheTotalIsKnownAsFromAFile) {
  TestWorld files{0};
  std::vector<uint8_t> image = RandomBytes(16384, 24);
  std::string raw(image.begin(), image.end()), hex;
  WriteIntelHexImage(hex, 0, image.data(), image.size());
  for (const auto& [args, input] : {std::pair{std::vector<std::string>{"-"}, raw},
                                    std::pair{std::vector<std::string>{"-", "-h"}, hex}}) {
    PtySession session(args,
                       {"KAVLO_PORTS=sim:" + (files.dir / "memory.bin").string() + "@1us",
                        "KAVLO_PROGRESS_AFTER=0"},
                       25, 80, &input);
    ASSERT_TRUE(session.WaitForTextOnAnyRow(" bytes, ")) << args.size();
    session.Signal(SIGTERM);
    EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM);
    EXPECT_NE(session.Received().find(" of "), std::string::npos) << session.Received();
    EXPECT_NE(session.Received().find(" left"), std::string::npos) << session.Received();
  }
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
