// A clock that only goes forward, for pacing and for how long work has taken.
#pragma once

#include <cstdint>

namespace kavlo {

// Nanoseconds since some fixed moment.
uint64_t MonotonicNanos();

}  // namespace kavlo
