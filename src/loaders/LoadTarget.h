// Where the bytes of a load go: into the emulator, or into a memory image alone, so that a
// compare or a watch's reload learns what the file holds without writing it.
#pragma once

#include <bitset>
#include <cstdint>

#include "link/EmulatorLink.h"
#include "link/EmulatorTurn.h"

namespace kavlo {

// The bytes one load would write, by the address the emulator keeps them at (its 128 KiB wrap
// at bit 17, as the device ignores the address bits above 16); a later byte at an address
// replaces an earlier one, as it would in the emulator.
struct LoadImage {
  static constexpr uint32_t Size = MemorySize;
  uint8_t bytes[Size] = {};
  std::bitset<Size> loaded;

  void Clear() { loaded.reset(); }
  // The byte for address, wrapped into the image as the emulator wraps it; counts says whether
  // it is one the image holds.
  void Record(uint32_t address, uint8_t value, bool counts = true) {
    uint32_t a = address & (Size - 1);
    bytes[a] = value;
    loaded.set(a, counts);
  }
};

struct LoadTarget {
  // Set: every byte is recorded here and the emulator is left alone.
  LoadImage* capture = nullptr;
  // Writing the emulator: each byte is read back.
  bool verify = false;
};

// A byte that read back differently: where, what was written and what came back.
struct VerifyMismatchAt {
  EmulatorAddress address = 0;
  uint8_t wrote = 0;
  uint8_t readBack = 0;
};

// Whether the emulator could not be taken for a store to target: the load is to stop, and what
// it wrote is no success. An image is never lost.
inline bool TargetLost(const LoadTarget& target) {
  return target.capture == nullptr && LinkFailed();
}

// One byte to where the target sends it: false when a byte written to the emulator read back
// differently, as mismatch says, or when the emulator could not be taken (TargetLost); into an
// image, always true. On a port that batches, the bytes
// are read back a block at a time, so that the byte that differs may be one written before this
// one, and the bytes after it in its block have been written.
bool StoreVerifiedByte(uint8_t value, EmulatorAddress address, VerifyMismatchAt& mismatch);
inline bool StoreByte(const LoadTarget& target, uint8_t value, EmulatorAddress address,
                      VerifyMismatchAt& mismatch) {
  if (target.capture != nullptr) {
    target.capture->Record(static_cast<uint32_t>(address), value);
    return true;
  }
  if (target.verify) return StoreVerifiedByte(value, address, mismatch);
  WriteEmulatorByte(value, address);
  return !LinkFailed();
}
// Reads back the bytes written and not yet read back, at the end of a load: false as above.
bool FinishStores(const LoadTarget& target, VerifyMismatchAt& mismatch);

// Tells the record, before a load's first write, the addresses that count bytes from place first
// on land at (wrapped at the emulator's size), so that the operation marks unsettled only their
// chunks; nothing for an image.
void DeclareLoadPlaces(const LoadTarget& target, uint64_t first, uint64_t count);

}  // namespace kavlo
