#include "platform/dos/Progress.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/MillisecondSetting.h"
#include "platform/base/Signals.h"
#include "platform/base/WriteAll.h"
#include "platform/dos/Console.h"

namespace kavlo {

namespace {

constexpr uint64_t DefaultShowAfter = 500000000;
constexpr uint64_t DefaultRedrawEvery = 100000000;
// Erases from the cursor to the end of the screen, not of the line alone: a terminal that
// reflows its lines when it is made narrower (tmux, VTE) has put the end of the line drawn last
// on the rows below, and nothing of the program's own stands there.
constexpr char EraseToEnd[] = "\x1b[J";

struct {
  bool running = false;
  bool placed = false;  // the line's place is chosen (at its first drawing)
  bool below = false;   // it stands on the line below the cursor's
  ProgressLine line;
} CurrentProgress;

bool Hidden = false;  // HideProgress was called

// EraseOnSignal stands in front of the ending signals from the first line drawn on, and hands
// them on to what handled them before.
EarlierEndingActions Earlier{};
volatile sig_atomic_t LineShown = 0;

void Emit(const std::string& text) {
  WriteAll(STDERR_FILENO, text.data(), text.size());
}

// An ending signal while the line stands takes it away (the cursor stands where it starts),
// then goes on to what handles it.
void EraseOnSignal(int signal) {
  int error = errno;
  if (LineShown != 0) WriteAll(STDERR_FILENO, EraseToEnd, sizeof EraseToEnd - 1);
  LineShown = 0;
  PassOnEndingSignal(signal, Earlier);
  errno = error;
}

// A wait of the line in nanoseconds from milliseconds in the environment. Anything but decimal
// digits leaves the default.
uint64_t NanosSetting(const char* name, uint64_t fallback) {
  std::optional<uint64_t> ms = MillisecondSetting(name);
  if (!ms || *ms > UINT64_MAX / 1000000) return fallback;
  return *ms * 1000000;
}

// The columns of the terminal's line, less the last one: a character there leaves some terminals
// about to wrap.
int Room() {
  winsize size{};
  int columns = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  return columns - 1;
}

// The line stands on a line of its own: the one the terminal's cursor stands on when nothing is
// written there yet, else the one below it, which its first drawing makes room for (down a line,
// the terminal scrolling when it must, and up again, in the same column: index and reverse
// index). The cursor and its colours come back as they were (save and restore cursor), so the
// console's own text goes on where it stood. What an earlier, longer line left is erased, on the
// rows below too. Kept out of AdvanceProgress, so that the usual call there does not pay for the
// registers this needs.
[[gnu::noinline]] void Draw(uint64_t done) {
  CatchEndingSignalsFirst(EraseOnSignal, Earlier);
  std::fflush(stdout);  // what the console wrote is on the terminal before the line
  std::string text;
  if (!CurrentProgress.placed) {
    MoveTerminalToCursor();
    CurrentProgress.below = TerminalColumn() != 0;
    CurrentProgress.placed = true;
    if (CurrentProgress.below)
      text =
          "\x1b"
          "D\x1b"
          "M";
  }
  text +=
      "\x1b"
      "7\x1b[0m";
  if (CurrentProgress.below)
    text +=
        "\x1b"
        "D\r";
  text += ProgressText(CurrentProgress.line, done, Room()) + EraseToEnd +
          "\x1b"
          "8";
  LineShown = 1;  // before the line is out: a signal may come as soon as it is seen
  Emit(text);
}

}  // namespace

bool ProgressDue(ProgressLine& line, uint64_t done) {
  if (done < line.nextLook) return false;
  line.nextLook = done + ProgressLookEvery;
  uint64_t now = line.clock();
  if (now - line.start < line.showAfter) return false;
  if (line.shown && now - line.drawn < line.redrawEvery) return false;
  line.drawn = now;
  line.shown = true;
  return true;
}

std::string ProgressText(const ProgressLine& line, uint64_t done, int room) {
  double seconds = static_cast<double>(line.drawn - line.start) / 1e9;
  double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  // An estimated total (a record file's) may fall behind the count for a while.
  uint64_t total = line.total > done ? line.total : done;
  double secondsLeft = rate > 0 ? static_cast<double>(total - done) / rate + 0.5 : 0;
  auto eta = static_cast<unsigned long long>(secondsLeft < 1e9 ? secondsLeft : 1e9);
  char count[56], speed[32], time[32];
  if (line.total == 0) {  // not known (a pipe): the count alone, and no time left
    std::snprintf(count, sizeof count, "  %llu bytes", static_cast<unsigned long long>(done));
    time[0] = '\0';
  } else {
    std::snprintf(count, sizeof count, "  %llu of %llu bytes",
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
    std::snprintf(time, sizeof time, ", %llu:%02llu left", eta / 60, eta % 60);
  }
  std::snprintf(speed, sizeof speed, ", %.1f KiB/s", rate / 1024);
  std::string text;
  for (const char* part : {count, speed, time}) {
    if (text.size() + std::strlen(part) > static_cast<size_t>(room < 0 ? 0 : room)) break;
    text += part;
  }
  return text;
}

void StartProgress(uint64_t total) {
  EndProgress();  // a line left standing is taken away first
  CurrentProgress.running = !Hidden && isatty(STDERR_FILENO) == 1;
  CurrentProgress.line.total = total;
  if (CurrentProgress.running) {
    // KAVLO_PROGRESS_AFTER: milliseconds of work before the line shows, 0 for at once;
    // KAVLO_PROGRESS_EVERY: milliseconds between two drawings of it.
    CurrentProgress.line.showAfter = NanosSetting("KAVLO_PROGRESS_AFTER", DefaultShowAfter);
    CurrentProgress.line.redrawEvery = NanosSetting("KAVLO_PROGRESS_EVERY", DefaultRedrawEvery);
  }
  CurrentProgress.line.start = CurrentProgress.line.clock();
}

void HideProgress() {
  Hidden = true;
}

void SetProgressTotal(uint64_t total) {
  CurrentProgress.line.total = total;
}

void AdvanceProgress(uint64_t done) {
  if (!CurrentProgress.running || done < CurrentProgress.line.nextLook)
    return;  // most calls: a compare and back
  if (ProgressDue(CurrentProgress.line, done)) Draw(done);
}

void EndProgress() {
  if (CurrentProgress.running && CurrentProgress.line.shown) Emit(EraseToEnd);
  LineShown = 0;
  CurrentProgress = {};
}

}  // namespace kavlo
