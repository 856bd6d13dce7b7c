// Operations on the simulated emulator in this process: the record an operation keeps, a write
// outside any operation, and an operation that only looks whether the emulator is free.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "TestWorld.h"
#include "link/EmulatorLink.h"
#include "link/EmulatorTurn.h"
#include "link/PortSet.h"
#include "link/RecordKeeping.h"
#include "platform/ports/EmulatorHold.h"
#include "platform/ports/PortTable.h"

namespace kavlo::test {
namespace {

bool Holds(uint32_t address, uint8_t value) {
  EmulatorTurn turn("looking");
  return RecordHolds(address, value);
}

TEST(EmulatorTurn, AWriteOutsideAnyOperationLeavesItsAddressUnknown) {
  TestWorld world(1);
  {
    EmulatorTurn turn("writing");
    WriteEmulatorByte(0x12, 0x100);
    EXPECT_TRUE(KeepingRecord());
  }
  // Outside an operation the record is not read: it holds nothing known.
  EXPECT_FALSE(KeepingRecord());
  EXPECT_FALSE(RecordHolds(0x100, 0x12));
  EXPECT_TRUE(Holds(0x100, 0x12));
  WriteEmulatorByte(0x34, 0x100);
  EXPECT_EQ(world.Memory()[0x100], 0x34);
  EXPECT_FALSE(Holds(0x100, 0x12));
  EXPECT_FALSE(Holds(0x100, 0x34));
}

TEST(EmulatorTurn, ALookTakesTheEmulatorOnlyWhenItIsFree) {
  TestWorld world(1);
  int other = open((world.dir / "lpt1.bin").c_str(), O_RDWR | O_CLOEXEC);  // another program
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  EXPECT_FALSE(TryTakeEmulator("looking"));
  EXPECT_FALSE(EmulatorTaken());
  flock(other, LOCK_UN);
  {
    EmulatorTurn turn("writing");
    EXPECT_TRUE(TryTakeEmulator("looking"));  // within an operation: its turn
    GiveBackEmulator();
    EXPECT_TRUE(EmulatorTaken());
    EXPECT_TRUE(EmulatorTurn("reading").taken);  // so has an operation inside it
    EXPECT_TRUE(EmulatorTaken());
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);  // still held for the outer operation
  }
  EXPECT_FALSE(EmulatorTaken());
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);  // given back
  close(other);
}

// A write or read outside any operation whose wait for the emulator is given up writes nothing
// and reads nothing, and says so until the next operation begins; a failure stands over the
// writes after it that went through. A look that finds the emulator busy is no failure.
TEST(EmulatorTurn, AWriteOrReadThatCannotTakeTheEmulatorFails) {
  TestWorld world(1);
  world.Memory()[0x100] = 0x11;
  world.Memory()[0x101] = 0x12;
  {
    EmulatorHeldElsewhere other(world.dir / "lpt1.bin");
    WriteEmulatorByte(0x22, 0x100);
    EXPECT_EQ(world.Memory()[0x100], 0x11);
    EXPECT_TRUE(LinkFailed());
    EXPECT_EQ(other.waits, 1);
    other.Release();
    WriteEmulatorByte(0x33, 0x101);
    EXPECT_EQ(world.Memory()[0x101], 0x33);
    EXPECT_TRUE(LinkFailed());
    {
      EmulatorTurn turn("writing");
      EXPECT_FALSE(LinkFailed());
    }
    EXPECT_FALSE(LinkFailed());
  }
  for (int read = 0; read < 3; ++read) {
    EmulatorHeldElsewhere other(world.dir / "lpt1.bin");
    EXPECT_FALSE(TryTakeEmulator("looking"));
    EXPECT_FALSE(LinkFailed()) << read;
    uint8_t bytes[2] = {0x5A, 0x5B};
    const EmulatorAddress addresses[2] = {0x101, 0x100};
    if (read == 0) bytes[0] = ReadEmulatorByte(0x101);
    if (read == 1) ReadEmulatorBlock(0x100, 2, bytes);
    if (read == 2) ReadEmulatorBytes(addresses, 2, bytes);
    EXPECT_TRUE(LinkFailed()) << read;
    EXPECT_NE(bytes[0], 0x33) << read;  // not the emulator's byte
    if (read > 0) {
      EXPECT_EQ(bytes[0], 0x5A) << read;  // left as it was
    }
    EXPECT_EQ(bytes[1], 0x5B) << read;
    {
      EmulatorTurn turn("writing");  // an operation's own turn
      EXPECT_FALSE(turn.taken);
      EXPECT_TRUE(LinkFailed());
    }
    other.Release();
    EmulatorTurn turn("writing");
    EXPECT_FALSE(LinkFailed());
  }
}

// Each operation that writes marks its chunks unsettled before its first write and names its
// writer meanwhile, also after the record was settled in between; a settle clears the mark.
TEST(EmulatorTurn, EveryOperationMarksWhatItWritesOnceTheRecordIsSettled) {
  TestWorld world(1);
  RecordFile* record = nullptr;
  for (int operation = 0; operation < 2; ++operation) {
    {
      EmulatorTurn turn("writing");
      record = RecordOf(*ChosenPort);
      ASSERT_NE(record, nullptr);
      DeclareWrites(0x5000, 0x5000);
      WriteEmulatorByte(0x12, 0x5000);
      EXPECT_EQ(UnsettledChunks(*record), 1u << (0x5000 / RecordChunkSize)) << operation;
      EXPECT_NE(RecordWriter(*record), 0);
    }
    EXPECT_EQ(RecordWriter(*record), 0);
    EXPECT_TRUE(Holds(0x5000, 0x12));
    SettleEmulator(0);
    EXPECT_EQ(UnsettledChunks(*record), 0u);
  }
}

// A probe of a record that knows no more addresses than it reads reads each of them: a byte the
// emulator no longer holds is seen at whichever of them it is.
TEST(EmulatorTurn, AProbeReadsEachAddressOfARecordThatKnowsFew) {
  TestWorld world(1);
  constexpr uint32_t Known = 32, First = 0x200, Step = 16, From = First + 16 * Step;
  auto held = [](uint32_t i) { return static_cast<uint8_t>(0x10 + i); };  // none 00 or FF
  {
    EmulatorTurn turn("writing");
    for (uint32_t i = 0; i < Known; ++i) WriteEmulatorByte(held(i), First + i * Step);
  }
  for (uint64_t seed : {1, 2, 3}) {
    for (uint32_t i = 0; i < Known; ++i) {
      EmulatorTurn turn("probing", TurnMode::Update);
      RecordFile& record = *RecordOf(*ChosenPort);
      uint32_t a = First + i * Step;
      StoreEntry(record, a, KnownEntry(~held(i)));  // what the emulator no longer holds there
      ProbeFinding finding = ProbeRecord(Known, seed, From);
      StoreEntry(record, a, KnownEntry(held(i)));
      EXPECT_TRUE(finding.differs) << seed << " " << i;
      EXPECT_EQ(finding.address, a) << seed << " " << i;
    }
  }
}

// A record that could not be kept, or that was deleted, is opened again at the next operation,
// which says the record is another one (to be probed before it is trusted); one that stays is not.
TEST(EmulatorTurn, ARecordGoneOrNewlyPossibleIsOpenedAgain) {
  TestWorld world(1);
  std::string records = (world.dir / "records").string();
  const char* before = std::getenv("KAVLO_RECORD_DIR");
  std::string kept = before != nullptr ? before : "";
  world.WriteFile("records", std::string("a file where the folder should be"));
  setenv("KAVLO_RECORD_DIR", records.c_str(), 1);
  auto renewed = [] {
    EmulatorTurn turn("writing");
    return std::pair(RecordRenewed(), KeepingRecord());
  };
  EXPECT_EQ(renewed(), std::pair(false, false));
  std::filesystem::remove(records);
  EXPECT_EQ(renewed(), std::pair(true, true));
  EXPECT_EQ(renewed(), std::pair(false, true));
  for (const auto& file : std::filesystem::directory_iterator(records)) {
    std::filesystem::remove(file.path());
  }
  EXPECT_EQ(renewed(), std::pair(true, true));
  setenv("KAVLO_RECORD_DIR", kept.c_str(), 1);
}

}  // namespace
}  // namespace kavlo::test
