#include "platform/Progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/MonotonicClock.h"
#include "platform/WriteAll.h"

namespace kavlo {

namespace {

constexpr uint64_t ShowAfter = 500000000;  // ns of work before the line appears
constexpr uint64_t RedrawEvery = 100000000;

struct {
  bool running = false;
  bool shown = false;
  uint32_t total = 0;
  uint64_t start = 0;
  uint64_t drawn = 0;
} Work;

void Emit(const std::string& text) {
  WriteAll(STDERR_FILENO, text.data(), text.size());
}

// The line stands to the right of the terminal's cursor, in plain colours; the cursor and its
// colours come back as they were (save and restore cursor), so the console's own text goes on
// where it stood.
void Draw(uint32_t done, uint64_t now) {
  double seconds = static_cast<double>(now - Work.start) / 1e9;
  double rate = seconds > 0 ? done / seconds : 0;
  uint32_t left = Work.total > done ? Work.total - done : 0;
  auto eta = static_cast<unsigned>(rate > 0 ? left / rate + 0.5 : 0);
  char text[96];
  std::snprintf(text, sizeof text, "  %u of %u bytes, %.1f KiB/s, %u:%02u left", done, Work.total,
                rate / 1024, eta / 60, eta % 60);
  std::fflush(stdout);  // what the console wrote is on the terminal before the line
  Emit(std::string("\x1b"
                   "7\x1b[0m") +
       text +
       "\x1b[K\x1b"
       "8");
  Work.shown = true;
  Work.drawn = now;
}

}  // namespace

void StartProgress(uint32_t total) {
  Work = {};
  Work.running = isatty(STDERR_FILENO) == 1;
  Work.total = total;
  Work.start = MonotonicNanos();
}

void AdvanceProgress(uint32_t done) {
  if (!Work.running) return;
  uint64_t now = MonotonicNanos();
  if (now - Work.start < ShowAfter || (Work.shown && now - Work.drawn < RedrawEvery)) return;
  Draw(done, now);
}

void EndProgress() {
  if (Work.running && Work.shown) Emit("\x1b[K");
  Work = {};
}

}  // namespace kavlo
