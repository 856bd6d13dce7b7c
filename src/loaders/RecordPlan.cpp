#include "loaders/RecordPlan.h"

#include "loaders/ShowLoading.h"
#include "loaders/TextRecords.h"
#include "platform/base/Fatal.h"
#include "platform/dos/Console.h"
#include "platform/dos/Progress.h"

namespace kavlo {

namespace {

// Reports the fault that stops the load: its message with a bell on the progress line.
void StopLoad(const LoadRequest& request, LoadOutcome& outcome, const std::string& message,
              uint32_t line) {
  if (!request.silent) WriteText(message + "\a");
  outcome.failed = true;
  outcome.failure = message;
  outcome.failureLine = line;
}

// The bytes of line k of run, from bytes on, to the request's target; false at a byte that could
// not be stored, which the outcome keeps.
bool RunPlannedLine(const PlannedRun& run, uint32_t k, const uint8_t* bytes,
                    const LoadRequest& request, LoadOutcome& outcome) {
  bool overlapped = outcome.overlapping > 0;
  uint64_t place = run.PlaceOf(k);
  uint32_t start = run.StartOf(k);
  bool stored = true;
  for (uint32_t i = 0; i < run.count && stored; ++i) {
    NoteAddress(request, outcome, place + i);
    stored =
        StoreLoadedByte(request.target, bytes[i], static_cast<EmulatorAddress>(start + i), outcome);
  }
  if (!overlapped && outcome.overlapping > 0) outcome.firstOverlapLine = run.firstLine + k;
  return stored;
}

// The end of a load whose line k of run could not store a byte.
void StopAtLine(const PlannedRun& run, uint32_t k, const LoadRequest& request,
                LoadOutcome& outcome) {
  outcome.refresh = run.refreshedBefore;
  if (outcome.emulatorLost) {
    outcome.failed = true;  // the face says why
  } else {
    StopLoad(request, outcome, VerifyFailureMessage + 1, run.firstLine + k);
  }
}

// The plan's runs, line by line, up to a byte that could not be stored, which stops the load.
void RunPlannedRuns(const RecordPlan& plan, const LoadRequest& request, LoadOutcome& outcome) {
  const uint8_t* bytes = plan.bytes.data();
  for (const PlannedRun& run : plan.runs) {
    for (uint32_t k = 0; k < run.lines; ++k, bytes += run.count) {
      if (!RunPlannedLine(run, k, bytes, request, outcome)) {
        StopAtLine(run, k, request, outcome);
        return;
      }
      AdvanceProgress(outcome.written);
    }
  }
}

}  // namespace

bool PlanServes(const RecordPlan& plan, RecordHandler handler, const LoadRequest& request) {
  const LoadRequest& made = plan.request;
  return plan.fromStart && plan.handler == handler && made.fileName == request.fileName &&
         made.offset == request.offset && made.method == request.method &&
         made.checksums == request.checksums && made.base == request.base;
}

LoadOutcome RunRecordPlan(RecordPlan& plan, const LoadRequest& request) {
  LoadOutcome outcome;
  outcome.reportsItself = true;
  outcome.result = plan.outcome.result;
  if (outcome.result != 0) return outcome;
  // A plan in parts knows no total ahead.
  if (request.showProgress) StartProgress(plan.reading ? 0 : plan.bytes.size());
  ProgressPlace place = request.silent ? ProgressPlace{} : ShowLoading(request.progressText);
  // A plan of the whole file knows every address it writes; one in parts does not.
  if (!plan.reading) {
    for (const PlannedRun& run : plan.runs) {
      DeclareLoadPlaces(request.target, run.place, uint64_t{run.lines} * run.count);
    }
  }
  do {
    // A file that could not be read whole ends the program before a byte of its part is written.
    if (plan.readError != 0 && !request.silent) FatalIoError(plan.readError);
    if (plan.closeError != 0) FatalIoError(plan.closeError);
    outcome.firstAddress = plan.outcome.firstAddress;
    outcome.refresh = plan.outcome.refresh;
    RunPlannedRuns(plan, request, outcome);
  } while (!outcome.failed && PlanMore(plan));
  if (!outcome.failed && plan.outcome.failed) {
    StopLoad(request, outcome, plan.outcome.failure, plan.outcome.failureLine);
  }
  // The bytes written last are read back at the end on a port that batches.
  if (VerifyMismatchAt mismatch; !FinishStores(request.target, mismatch) && !outcome.failed) {
    NoteStoreFailure(request.target, mismatch, outcome);
    if (!outcome.emulatorLost) StopLoad(request, outcome, VerifyFailureMessage + 1, 0);
    outcome.failed = true;
  }
  EndProgress();
  if (plan.givenUp) outcome.result = LoadGivenUp;
  if (request.silent) return outcome;
  GoToXY(place.column, place.row);
  TextAttr &= 0x7F;
  std::string steady = request.progressText;
  WriteText(outcome.failed || plan.givenUp ? steady : steady + "  complete       ");
  EndLine();
  WriteChar(7);
  EndLine();
  return outcome;
}

}  // namespace kavlo
