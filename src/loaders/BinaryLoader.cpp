#include "loaders/BinaryLoader.h"

#include "loaders/ShowLoading.h"
#include "platform/base/Fatal.h"
#include "platform/dos/Console.h"
#include "platform/dos/Progress.h"
#include "platform/files/Files.h"

namespace kavlo {

// Whether a file position is one the load method takes.
static bool Selected(LoadMethodCode method, uint64_t position) {
  return method == AllBytes || (method == OddBytes && (position & 1) == 1) ||
         (method == EvenBytes && (position & 1) == 0);
}

uint64_t SelectedCount(LoadMethodCode method, uint64_t size) {
  return method == AllBytes ? size : method == EvenBytes ? (size + 1) / 2 : size / 2;
}

// One pass over the whole file, taking the bytes the method selects. Ends early, with
// VerifyMismatch, at a byte that reads back differently, with LoadGivenUp when the user gave
// up the wait for a pipe's data, and where the emulator could not be taken.
static LoadResult LoadBytes(ByteFile& file, const LoadRequest& request, LoadOutcome& outcome) {
  uint8_t block[512];
  uint64_t position = 0;
  EmulatorAddress address = request.offset;
  while (true) {
    size_t n = 0;
    uint16_t code = ReadBlock(file, block, sizeof block, n);
    if (code == ReadGivenUp) return LoadGivenUp;
    if (code != 0) FatalIoError(code);
    if (n == 0) return 0;
    AdvanceProgress(outcome.written);
    for (size_t i = 0; i < n; ++i, ++position) {
      if (!Selected(request.method, position)) continue;
      NoteAddress(request, outcome, static_cast<uint32_t>(address));
      if (!StoreLoadedByte(request.target, block[i], address, outcome)) {
        return outcome.emulatorLost ? LoadResult{0} : VerifyMismatch;  // the outcome says which
      }
      // A 32-bit count that wraps past 0x7FFFFFFF, not a signed overflow.
      address = static_cast<EmulatorAddress>(static_cast<uint32_t>(address) + 1u);
    }
  }
}

LoadOutcome LoadBinaryImage(const LoadRequest& request) {
  LoadOutcome outcome;
  ByteFile file;
  outcome.result = static_cast<LoadResult>(OpenFileForReading(request.fileName, file));
  if (outcome.result != 0) return outcome;
  uint64_t count = SelectedCount(request.method, FileSize(file));
  if (request.showProgress) StartProgress(count);
  DeclareLoadPlaces(request.target, static_cast<uint32_t>(request.offset), count);
  ProgressPlace place = ShowLoading(request.progressText);
  outcome.firstAddress = request.offset;
  outcome.result = LoadBytes(file, request, outcome);
  // The bytes written last are read back at the end on a port that batches: a difference among
  // them is found before what stopped the load, as it came before it.
  if (outcome.result != VerifyMismatch && !FinishLoadedBytes(request.target, outcome) &&
      !outcome.emulatorLost) {
    outcome.result = VerifyMismatch;
  }
  outcome.failed = outcome.emulatorLost;
  if (outcome.result == VerifyMismatch) outcome.failure = VerifyFailureMessage + 1;
  EndProgress();
  TextAttr &= 0x7F;
  if (uint16_t code = CloseFile(file); code != 0) FatalIoError(code);
  GoToXY(place.column, place.row);
  WriteText(request.progressText);
  outcome.refresh = true;
  WriteChar(7);
  return outcome;
}

}  // namespace kavlo
