#include "loaders/LoadTarget.h"

#include "loaders/Settings.h"

namespace kavlo {

LoadImage* CaptureImage = nullptr;
LoadImage* WrittenImage = nullptr;

bool StoreLoadedByte(uint8_t value, EmulatorAddress address) {
  if (CaptureImage != nullptr) {
    CaptureImage->Record(static_cast<uint32_t>(address), value);
    return true;
  }
  WriteEmulatorByte(value, address);
  bool stored = !VerifyWrites || ReadEmulatorByte(address) == value;
  if (WrittenImage != nullptr) WrittenImage->Record(static_cast<uint32_t>(address), value, stored);
  return stored;
}

}  // namespace kavlo
