#include "platform/base/MonotonicClock.h"

#include <time.h>

#include <cerrno>

namespace kavlo {

uint64_t MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void SleepUntilNanos(uint64_t when) {
  timespec at{};
  at.tv_sec = static_cast<time_t>(when / 1000000000u);
  at.tv_nsec = static_cast<long>(when % 1000000000u);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace kavlo
