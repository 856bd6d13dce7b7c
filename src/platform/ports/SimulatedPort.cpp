#include "platform/ports/SimulatedPort.h"

#include <algorithm>

namespace kavlo {

PaceClock MonotonicPace;

namespace {

// The shortest sleep: a shorter wait sleeps this long, and the accesses that fit in the time
// beyond the due moment pass without a wait. Sleeps end late by the timer slack (50 us), which
// the accesses after them make up in the same way.
constexpr uint64_t ShortestSleep = 200'000;

// A device not reached for this long past its due moment has been idle: it keeps no credit of
// the idle time, so that a burst of accesses after a pause is paced again at once.
constexpr uint64_t IdleAfter = 10'000'000;

}  // namespace

// Each access books the device's time from its due moment; the wait before it ends at that
// moment or later.
void PaceAccess(Pace& pace) {
  uint64_t now = pace.clock->Now();
  if (pace.due + IdleAfter < now) pace.due = now;
  pace.due += pace.nanos;
  if (pace.due <= now) return;
  pace.clock->SleepUntil(std::max(pace.due, now + ShortestSleep));
}

}  // namespace kavlo
