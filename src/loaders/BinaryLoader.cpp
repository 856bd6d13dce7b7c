#include "loaders/BinaryLoader.h"

#include "loaders/LoadTarget.h"
#include "loaders/Settings.h"
#include "loaders/ShowLoading.h"
#include "platform/Console.h"
#include "platform/Fatal.h"
#include "platform/Files.h"
#include "platform/Progress.h"

namespace kavlo {

// One pass over the whole file; LoadMethod picks the bytes by file position (1 odd, 2 even,
// 3 all). Ends early, with VerifyMismatch, at a byte that reads back differently.
static LoadResult LoadBytes(ByteFile& file, EmulatorAddress address) {
  uint8_t BlockBuffer[512];
  uint32_t position = 0;
  while (true) {
    size_t n = 0;
    if (uint16_t code = ReadBlock(file, BlockBuffer, sizeof BlockBuffer, n); code != 0) {
      FatalIoError(code);
    }
    if (n == 0) return 0;
    AdvanceProgress(position);
    for (size_t i = 0; i < n; ++i, ++position) {
      bool selected = LoadMethod == 3 || (LoadMethod == 1 && (position & 1) == 1) ||
                      (LoadMethod == 2 && (position & 1) == 0);
      if (!selected) continue;
      uint8_t b = BlockBuffer[i];
      if (!StoreLoadedByte(b, address)) return VerifyMismatch;
      // A 32-bit count that wraps past 0x7FFFFFFF, not a signed overflow.
      address = static_cast<EmulatorAddress>(static_cast<uint32_t>(address) + 1u);
    }
  }
}

void LoadBinaryImage(const std::string& fileName, int32_t offset, LoadResult& result) {
  ByteFile file;
  result = static_cast<LoadResult>(OpenFileForReading(fileName, file));
  if (result != 0) return;
  ProgressPlace place = ShowLoading();
  CurrentAddress = offset;
  result = LoadMethod == 1 || LoadMethod == 2 || LoadMethod == 3 ? LoadBytes(file, offset) : 0;
  EndProgress();
  TextAttr &= 0x7F;
  if (uint16_t code = CloseFile(file); code != 0) FatalIoError(code);
  GoToXY(place.column, place.row);
  WriteText(" Loading...");
  RefreshView = true;
  WriteChar(7);
}

}  // namespace kavlo
