// A clock that only goes forward, for pacing and for how long work has taken.
#pragma once

#include <cstdint>

namespace kavlo {

// Nanoseconds since some fixed moment.
uint64_t MonotonicNanos();

// Sleeps until MonotonicNanos() reaches when, without spinning; a signal does not cut it short.
void SleepUntilNanos(uint64_t when);

}  // namespace kavlo
