// What every loader has in common: the call (file name, offset, where the bytes go), the one
// outcome it gives back, and the routine that turns a result code into a message line.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "loaders/LoadTarget.h"

namespace kavlo {

// 0 loaded; 1..253 the I/O code of the open; 254 the wait for a pipe's data given up (in the
// menu program); 255 a byte read back differently (binary loader).
using LoadResult = uint8_t;

constexpr LoadResult LoadGivenUp = 254;
constexpr LoadResult VerifyMismatch = 255;

// ShowFileError's message for VerifyMismatch; without its leading blank, what a load that stopped
// at such a byte reports.
constexpr char VerifyFailureMessage[] = " Writing KAVLO error...";

// LoadMethod: the bytes of a binary file that load, by their file position.
enum LoadMethodCode : uint8_t { OddBytes = 1, EvenBytes = 2, AllBytes = 3 };

struct LoadRequest {
  std::string fileName{};
  int32_t offset = 0;
  LoadTarget target{};
  LoadMethodCode method = AllBytes;  // the binary loader's LoadMethod
  bool checksums = true;             // the text-record loaders check each record's checksum
  bool showProgress = false;  // the progress line on stderr, for a long load on the command line
};

struct LoadOutcome {
  LoadResult result = 0;
  // LoadFailed: an invalid record or a verify mismatch stopped a text-record load.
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
};

// One byte of a load to its target, counted in the outcome; false when it read back differently.
inline bool StoreLoadedByte(const LoadTarget& target, uint8_t value, EmulatorAddress address,
                            LoadOutcome& outcome) {
  ++outcome.written;
  outcome.touched[static_cast<uint32_t>(address) & (LoadImage::Size - 1)] = true;
  return StoreByte(target, value, address);
}

// Writes the message of an I/O result code and a line end; a code without one writes nothing.
void ShowFileError(uint16_t code);
// The message of a result code, or nullptr.
const char* FileErrorText(uint16_t code);

}  // namespace kavlo
