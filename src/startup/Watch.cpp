#include "startup/Watch.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <optional>
#include <random>

#include "link/EmulatorTurn.h"
#include "link/RecordKeeping.h"
#include "loaders/FileFormats.h"
#include "loaders/LoadFit.h"
#include "loaders/LoadResult.h"
#include "loaders/OutcomeText.h"
#include "loaders/Settings.h"
#include "platform/base/ByteCount.h"
#include "platform/base/Formatted.h"
#include "platform/base/MillisecondSetting.h"
#include "platform/dos/Console.h"
#include "platform/dos/Progress.h"
#include "platform/files/FileWatch.h"
#include "platform/files/Files.h"
#include "platform/ports/Ports.h"

namespace kavlo {

namespace {

LoadImage FileNow;                      // the watched file as the reload under way read it
uint16_t FileNowLaps[LoadImage::Size];  // and the laps of its addresses, for the fit
FileWatch WatchedFile;                  // the inotify watch of the file and its settle wait

struct Reload {
  std::string outcome = "Complete";
  uint32_t written = 0;
  uint32_t unchanged = 0;
  std::optional<VerifyMismatchAt> mismatch;
  bool failed = false;  // a write failed: the outcome says how
};

// The load into FileNow instead of the emulator. Empty when it went through, otherwise its outcome
// as a load reports it; the loader's own console text goes to the unseen screen.
std::string Capture(LoadRequest request) {
  FileNow.Clear();
  std::fill(std::begin(FileNowLaps), std::end(FileNowLaps), 0);
  request.target = LoadTarget{.capture = &FileNow};
  request.laps = FileNowLaps;
  request.showProgress = false;
  LoadOutcome outcome = CurrentFileFormat().load(request);
  if (outcome.result != 0) return FileErrorCause(outcome.result);
  // An image that does not fit is no change to write: the reload waits for the file to be mended.
  if (outcome.failure.empty() && outcome.overlapping > 0) {
    return FitText(request.fileName, FitOf(outcome, request.method));
  }
  return outcome.failure;
}

// Whether the byte of FileNow at a goes to the emulator: every loaded one when whole, else those
// the record does not say it holds already, whichever process wrote them.
bool ToWrite(uint32_t a, bool whole) {
  return FileNow.loaded.test(a) && (whole || !RecordHolds(a, FileNow.bytes[a]));
}

// A record found deleted or replaced since the last reload is another one: what it says the
// emulator holds is read back before it is trusted, and a difference forgets it.
void ProbeRenewedRecord() {
  uint32_t from = 0;
  while (from < LoadImage::Size && !FileNow.loaded.test(from)) ++from;
  ProbeFinding probe = ProbeRecord(32, std::random_device{}(), from % LoadImage::Size);
  if (!probe.differs) return;
  ForgetRecord();
  std::fprintf(stderr,
               "kavlo: the record of the emulator was replaced and the emulator does not hold what "
               "it says (at %05X it holds %02X, not %02X): the file is loaded whole\n",
               probe.address, probe.held, probe.recorded);
}

// A write that failed: the emulator not taken, or a byte that read back differently.
void StoreFailed(const LoadTarget& emulator, const VerifyMismatchAt& mismatch, Reload& reload) {
  reload.failed = true;
  if (TargetLost(emulator)) {
    reload.outcome = "Stopped: the wait for the emulator was given up";
    return;
  }
  reload.outcome = VerifyFailureMessage + 1;
  reload.mismatch = mismatch;
}

// Writes the bytes of FileNow that ToWrite picks, reading each back when VerifyWrites asks for it;
// stops at a byte that reads back differently and at Ctrl-C, also while it waits for the emulator.
Reload WriteChanges(bool whole) {
  Reload reload;
  EmulatorTurn turn("reloading");
  if (!turn.taken) {
    reload.outcome = "Stopped by Ctrl-C";
    return reload;
  }
  LoadTarget emulator{.verify = VerifyWrites};
  if (!whole && RecordRenewed()) ProbeRenewedRecord();
  uint32_t changed = 0, first = LoadImage::Size, last = 0;
  for (uint32_t a = 0; a < LoadImage::Size; ++a) {
    if (!ToWrite(a, whole)) continue;
    ++changed;
    first = std::min(first, a);
    last = a;
  }
  if (changed > 0) DeclareWrites(first, last);
  StartProgress(changed);
  for (uint32_t a = 0; a < LoadImage::Size; ++a) {
    if (!FileNow.loaded.test(a)) continue;
    if (!ToWrite(a, whole)) {
      ++reload.unchanged;
      continue;
    }
    uint8_t value = FileNow.bytes[a];
    if (WatchInterrupted()) {
      reload.outcome = "Stopped by Ctrl-C";
      break;
    }
    ++reload.written;
    auto address = static_cast<EmulatorAddress>(a);
    if (VerifyMismatchAt mismatch; !StoreByte(emulator, value, address, mismatch)) {
      StoreFailed(emulator, mismatch, reload);
      break;
    }
    AdvanceProgress(reload.written);  // keeps its own pace
  }
  if (VerifyMismatchAt mismatch; !FinishStores(emulator, mismatch) && !reload.failed) {
    StoreFailed(emulator, mismatch, reload);
  }
  EndProgress();
  return reload;
}

std::string TimeOfDay() {
  std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", std::localtime(&now));
  return text;
}

void Report(const std::string& line) {
  std::printf("%s  %s\n", TimeOfDay().c_str(), line.c_str());
  std::fflush(stdout);
}

void RunReload(const LoadRequest& load, bool whole, BeforeReload before) {
  auto start = std::chrono::steady_clock::now();
  if (before != nullptr) before(load.fileName);
  Reload reload;
  std::string failed = Capture(load);
  if (WatchInterrupted()) {
    reload.outcome = "Stopped by Ctrl-C";  // while it waited for a FIFO's writer
  } else if (failed.empty()) {
    reload = WriteChanges(whole);
  } else {
    reload.outcome = failed;  // a file that does not load is not written at all
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::string counts = Formatted(": %s written, %u unchanged, %.3f s",
                                 ByteCount(reload.written).c_str(), reload.unchanged, took.count());
  CheckMemoryFiles();  // no outcome for writes that went into a memory file no longer in use
  Report(reload.outcome + counts);
  SettleEmulator(0);  // while the watch waits, what the reload wrote reaches the disk
  if (reload.mismatch) std::fprintf(stderr, "kavlo: %s\n", MismatchText(*reload.mismatch).c_str());
}

}  // namespace

bool StartWatching(const std::string& fileName, std::string& error) {
  // KAVLO_WATCH_SETTLE: milliseconds a changed file stands still before it reloads, 0 for at
  // once; anything but decimal digits, or more than a wait of poll holds, keeps the default.
  std::optional<uint64_t> settle = MillisecondSetting("KAVLO_WATCH_SETTLE");
  if (settle && *settle <= INT_MAX) WatchedFile.settleMs = static_cast<long long>(*settle);
  return StartFileWatch(WatchedFile, fileName, error);
}

int WatchAndReload(const LoadRequest& load, BeforeReload before) {
  const std::string& fileName = load.fileName;
  // The first load's text is out; the loads from here on write theirs to the unseen screen and
  // each reload says what it did in one line.
  FlushConsole(true);
  SettleEmulator(0);  // what the first load wrote reaches the disk while the watch waits
  SetupConsole(ConsoleFace::FullScreen);
  CatchInterrupt();                           // Ctrl-C during the first load still ends it at once
  SetPipeWait(WaitForPipeUnlessInterrupted);  // a FIFO's reload waits for its next writer
  std::fprintf(stderr, "kavlo: watching %s; Enter loads it whole again, Ctrl-C ends\n",
               fileName.c_str());
  while (true) {
    switch (WaitForWatchEvent(WatchedFile)) {
      case WatchEvent::Changed:
        RunReload(load, false, before);
        break;
      case WatchEvent::Enter:
        RunReload(load, true, before);
        break;
      case WatchEvent::Missing:
        Report(fileName + " is missing; waiting for it");
        break;
      case WatchEvent::Interrupt:
        return 0;
      case WatchEvent::Failed:
        std::fprintf(stderr, "kavlo: %s\n", WatchedFile.trouble.c_str());
        return 1;
      case WatchEvent::Nothing:
        break;
    }
  }
}

}  // namespace kavlo
