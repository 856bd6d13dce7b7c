// What every loader has in common: the call (file name, offset, where the bytes go), the one
// outcome it gives back, and the routine that turns a result code into a message line.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "loaders/LoadTarget.h"
#include "platform/base/GivenUpWord.h"

namespace kavlo {

struct RecordPlan;

// The most a plan of a record file holds of bytes and runs together, in bytes: many images of the
// emulator's size. A file that plans to more is planned and run a part at a time, read again for
// its load after the pass that tells its fit, so that no record file, however long, takes more
// memory.
constexpr size_t PlanLimit = 4 * 1024 * 1024;

// 0 loaded; 1..253 the I/O code of the open; 254 the wait for a pipe's data given up (in the
// menu program); 255 a byte read back differently (binary loader).
using LoadResult = uint8_t;

constexpr LoadResult LoadGivenUp = 254;
constexpr LoadResult VerifyMismatch = 255;

// ShowFileError's message for VerifyMismatch; without its leading blank, what a load that stopped
// at such a byte reports.
constexpr char VerifyFailureMessage[] = " Writing KAVLO error...";

// LoadMethod: the bytes that load, by their position in a binary file or their address in a record
// file; the even or odd ones go to offset + position / 2, for one EPROM of a 16-bit pair.
enum LoadMethodCode : uint8_t { OddBytes = 1, EvenBytes = 2, AllBytes = 3 };

// The progress text of a load that writes the emulator, and of one that only compares with it.
constexpr char LoadingText[] = " Loading...";
constexpr char ComparingText[] = " Comparing...";

struct LoadRequest {
  std::string fileName{};
  int32_t offset = 0;
  LoadTarget target{};
  LoadMethodCode method = AllBytes;
  bool checksums = true;      // the text-record loaders check each record's checksum
  uint32_t base = 0;          // subtracted from every record address before the offset is added
  bool showProgress = false;  // the progress line on stderr, for a long load on the command line
  bool silent = false;        // nothing on the console: a pass that only learns what the file holds
  // Set: for each address, the lap of the first byte that went there (1 below 20000, 2 below
  // 40000, ...; 0 none), so that a byte that the wrap past 1FFFF lays over another is counted.
  uint16_t* laps = nullptr;
  const char* progressText = LoadingText;
  // A record file read before for this load (the pass that told whether it fits): the load runs
  // it rather than reading the file again.
  RecordPlan* plan = nullptr;
  size_t planLimit = PlanLimit;
};

struct LoadOutcome {
  LoadResult result = 0;
  // LoadFailed: an invalid record or a verify mismatch stopped a text-record load; for any
  // load, the emulator lost (emulatorLost).
  bool failed = false;
  // What stopped the load, without its bell ("Invalid file type", "Writing KAVLO error...");
  // empty when nothing did. failureLine is the file's line of it, from 1; 0 for none.
  std::string failure;
  uint32_t failureLine = 0;
  // The text-record loaders write their own completion or failure and end the line after it;
  // after the binary loader the caller writes the outcome on the progress line.
  bool reportsItself = false;
  // Where the memory view goes (CurrentAddress), when the load says.
  std::optional<EmulatorAddress> firstAddress;
  bool refresh = false;                  // RefreshView: the load changed what the memory view shows
  uint64_t written = 0;                  // bytes handed to the target
  std::bitset<LoadImage::Size> touched;  // the addresses written, as the emulator keeps them
  // Bytes whose address, offset included, ran past TopAddress (the device wraps them round to
  // 0), and the first such address.
  uint64_t wrapped = 0;
  uint64_t firstWrapped = 0;
  // With laps: the bytes that the wrap laid over others of the load, the first such address as
  // the emulator keeps it, and its record's line (0 for a raw image).
  uint64_t overlapping = 0;
  uint32_t firstOverlap = 0;
  uint32_t firstOverlapLine = 0;
  std::optional<VerifyMismatchAt> mismatch;
  // The emulator could not be taken for a byte (the wait for it given up): the load stopped there,
  // with no text of its own; its face says so.
  bool emulatorLost = false;
};

// A store that failed: the emulator not taken, or a byte that read back differently.
inline void NoteStoreFailure(const LoadTarget& target, const VerifyMismatchAt& mismatch,
                             LoadOutcome& outcome) {
  if (TargetLost(target)) {
    outcome.emulatorLost = true;
  } else {
    outcome.mismatch = mismatch;
  }
}

// One byte of a load to its target, counted in the outcome; false when it read back differently
// or the emulator could not be taken, which the outcome keeps.
inline bool StoreLoadedByte(const LoadTarget& target, uint8_t value, EmulatorAddress address,
                            LoadOutcome& outcome) {
  ++outcome.written;
  uint32_t at = static_cast<uint32_t>(address) & (LoadImage::Size - 1);
  outcome.touched[at] = true;
  NoteGivenUpAddress(at);
  VerifyMismatchAt mismatch;
  if (StoreByte(target, value, address, mismatch)) return true;
  NoteStoreFailure(target, mismatch, outcome);
  return false;
}

// The end of a load's bytes: false as for a byte, which the outcome keeps.
inline bool FinishLoadedBytes(const LoadTarget& target, LoadOutcome& outcome) {
  VerifyMismatchAt mismatch;
  if (FinishStores(target, mismatch)) return true;
  NoteStoreFailure(target, mismatch, outcome);
  return false;
}

// Counts a byte whose address, as the file and the offset make it, lies past TopAddress, and
// one that lands where a byte of another lap landed.
inline void NoteAddress(const LoadRequest& request, LoadOutcome& outcome, uint64_t address) {
  if (request.laps != nullptr) {
    auto lap = static_cast<uint16_t>((address / LoadImage::Size) + 1);
    uint16_t& first = request.laps[address & (LoadImage::Size - 1)];
    if (first == 0) {
      first = lap;
    } else if (first != lap && outcome.overlapping++ == 0) {
      outcome.firstOverlap = static_cast<uint32_t>(address & (LoadImage::Size - 1));
    }
  }
  if (address <= static_cast<uint64_t>(TopAddress)) return;
  if (outcome.wrapped++ == 0) outcome.firstWrapped = address;
}

// Writes the message of an I/O result code and a line end; a code without one writes nothing.
void ShowFileError(uint16_t code);
// The message of a result code, or nullptr.
const char* FileErrorText(uint16_t code);
// The cause of a result code as ShowFileError words it, without its leading blank; "I/O error N"
// for a code without a message.
std::string FileErrorCause(uint16_t code);

}  // namespace kavlo
