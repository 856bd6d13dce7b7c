#include "loaders/LoadFit.h"

#include <vector>

#include "loaders/BinaryLoader.h"
#include "loaders/HexText.h"
#include "loaders/TextRecords.h"
#include "platform/base/ByteCount.h"
#include "platform/files/Files.h"

namespace kavlo {

namespace {

// The file position of the first byte of a raw image that lands again: the one after as many as
// the emulator holds, counted in the bytes the method takes.
uint64_t FirstPositionAgain(LoadMethodCode method) {
  return method == AllBytes   ? LoadImage::Size
         : method == OddBytes ? 2 * LoadImage::Size + 1
                              : 2 * LoadImage::Size;
}

// A raw image fits when the bytes it takes are no more than the emulator holds: the one after
// the last address lands on the first again.
LoadFit RawImageFit(const LoadRequest& request) {
  LoadFit fit;
  ByteFile file;
  // A FIFO not read ahead is not opened only to look: its writer could be left without a reader.
  if (IsUnreadStream(request.fileName) || OpenFileForReading(request.fileName, file) != 0) {
    return fit;
  }
  uint64_t taken = SelectedCount(request.method, FileSize(file));
  CloseFile(file);
  if (taken <= LoadImage::Size) return fit;
  fit.overlapping = taken - LoadImage::Size;
  fit.first = static_cast<uint32_t>(request.offset) & (LoadImage::Size - 1);
  fit.position = FirstPositionAgain(request.method);
  return fit;
}

// Records: the pass over their text that their load then runs, counting the bytes that the wrap
// lays over others.
LoadFit RecordsFit(const FileFormat& format, const LoadRequest& request, RecordPlan* kept) {
  // A stream not read ahead would give its text to this pass and none to the load.
  if (IsUnreadStream(request.fileName)) return {};
  RecordPlan local;
  RecordPlan& plan = kept != nullptr ? *kept : local;
  PlanTextRecords(request, format.handleRecord, plan);
  return FitOfPlan(plan);
}

}  // namespace

LoadFit FitOf(const LoadOutcome& outcome, LoadMethodCode method) {
  LoadFit fit{outcome.overlapping, outcome.firstOverlap, outcome.firstOverlapLine};
  if (fit.line == 0) fit.position = FirstPositionAgain(method);
  return fit;
}

LoadFit FitOfPlan(RecordPlan& plan) {
  // Bytes that all land below 20000 lie in one lap: none can wrap onto another.
  if (!plan.reading && plan.highestPlace < LoadImage::Size) return {};
  std::vector<uint16_t> laps(LoadImage::Size);
  LoadRequest counting;
  counting.laps = laps.data();
  LoadOutcome outcome;
  do {
    for (const PlannedRun& run : plan.runs) {
      for (uint32_t k = 0; k < run.lines; ++k) {
        bool overlapped = outcome.overlapping > 0;
        uint64_t place = run.PlaceOf(k);
        for (uint32_t i = 0; i < run.count; ++i) NoteAddress(counting, outcome, place + i);
        if (!overlapped && outcome.overlapping > 0) outcome.firstOverlapLine = run.firstLine + k;
      }
    }
  } while (PlanMore(plan));
  return FitOf(outcome, plan.request.method);
}

LoadFit CheckLoadFit(const FileFormat& format, const LoadRequest& request, RecordPlan* plan) {
  return format.isRecordLine == nullptr ? RawImageFit(request) : RecordsFit(format, request, plan);
}

std::string FitText(const std::string& fileName, const LoadFit& fit) {
  std::string where = fit.line > 0 ? "line " + std::to_string(fit.line)
                                   : "file position " + HexNumber(fit.position, 5);
  return fileName + " does not fit: past 1FFFF, " + ByteCount(fit.overlapping) +
         (fit.overlapping == 1 ? " wraps" : " wrap") + " round onto addresses it writes already, " +
         "the first at " + HexAddress(static_cast<EmulatorAddress>(fit.first), '0') + " (" + where +
         "); nothing was written";
}

}  // namespace kavlo
