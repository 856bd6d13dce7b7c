// Where the bytes of a load go. Normally straight into the emulator; a compare or a reload sets
// a memory image instead, so that the same load only records what it would write there.
#pragma once

#include <bitset>
#include <cstdint>

#include "link/EmulatorLink.h"

namespace kavlo {

// The bytes one load would write, by the address the emulator keeps them at (its 128 KiB wrap
// at bit 17, as the device ignores the address bits above 16); a later byte at an address
// replaces an earlier one, as it would in the emulator.
struct LoadImage {
  static constexpr uint32_t Size = 0x20000;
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

// nullptr while loads write the emulator.
extern LoadImage* CaptureImage;

// Set while a load writes the emulator: what the emulator holds as far as this process knows,
// each byte recorded once written (and read back equal, when VerifyWrites asks for it).
extern LoadImage* WrittenImage;

// One loaded byte to where the load goes. Written to the emulator, it is read back when
// VerifyWrites asks for it: false when it reads back differently. Into an image, always true.
bool StoreLoadedByte(uint8_t value, EmulatorAddress address);

}  // namespace kavlo
