// One line of progress for long command-line work (a load, a compare, a save): bytes done of
// the total, rate and time left. It goes to stderr, only when stderr is a terminal and the work
// has run for about half a second (KAVLO_PROGRESS_AFTER milliseconds when that is set), and is
// drawn again every 100 ms (KAVLO_PROGRESS_EVERY); it fits the terminal's width, and it is erased
// at the end and by an ending signal, so stdout keeps its text and a pipe sees none of it. Without
// a StartProgress the other two do nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/MonotonicClock.h"

namespace kavlo {

void StartProgress(uint64_t total);
// A better total once the work knows one (an estimate that the work so far makes firmer); 0 while
// it knows none.
void SetProgressTotal(uint64_t total);
// Cheap enough for every byte: the clock is read only every few bytes of progress.
void AdvanceProgress(uint64_t done);
// From now on no line is drawn, terminal or not: the run says nothing on success.
void HideProgress();
// Erases the line; harmless when nothing runs, so the work and its caller may both end it.
void EndProgress();

// The line's timing and text apart from the terminal, so that a test runs them on its own clock.
using ProgressClock = uint64_t (*)();  // nanoseconds

struct ProgressLine {
  uint64_t total = 0;
  uint64_t showAfter = 500000000;  // ns of work before the line shows
  uint64_t redrawEvery = 100000000;
  ProgressClock clock = MonotonicNanos;
  uint64_t start = 0;     // when the work began
  uint64_t drawn = 0;     // when the line was drawn last
  uint64_t nextLook = 0;  // the bytes done at which the clock is read next
  bool shown = false;
};

// The bytes of progress from one reading of the clock to the next: a few ms at the hardware's
// pace, and a fraction of the work's cost for the callers that advance a byte at a time.
inline constexpr uint64_t ProgressLookEvery = 64;

// Whether the line is to be drawn now for done bytes; reads the clock only once done has come
// ProgressLookEvery bytes on since it last did. When it is due, line.drawn is now.
bool ProgressDue(ProgressLine& line, uint64_t done);
// The line for done bytes at line.drawn: as many of its parts (the count, the rate, the time
// left) as fit whole in room columns; empty when not even the count fits. A total of 0 is not
// known: the count stands alone, without the time left.
std::string ProgressText(const ProgressLine& line, uint64_t done, int room);

}  // namespace kavlo
