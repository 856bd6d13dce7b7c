#include "loaders/LoadTarget.h"

#include "loaders/Settings.h"

namespace kavlo {

LoadImage* CaptureImage = nullptr;
LoadImage* WrittenImage = nullptr;

bool StoreLoadedByte(uint8_t value, EmulatorAddress address) {
  if (CaptureImage != nullptr) {
    uint32_t a = static_cast<uint32_t>(address) & (LoadImage::Size - 1);
    CaptureImage->bytes[a] = value;
    CaptureImage->loaded.set(a);
    return true;
  }
  WriteEmulatorByte(value, address);
  bool stored = !VerifyWrites || ReadEmulatorByte(address) == value;
  if (WrittenImage != nullptr) {
    uint32_t a = static_cast<uint32_t>(address) & (LoadImage::Size - 1);
    WrittenImage->bytes[a] = value;
    WrittenImage->loaded.set(a, stored);
  }
  return stored;
}

}  // namespace kavlo
