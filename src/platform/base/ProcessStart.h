// Which process a process id names: the id alone may have gone to another process since it was
// noted, so it is noted with the process's start time, and both must agree.
#pragma once

#include <cstdint>

namespace kavlo {

// When process pid started, in clock ticks since the machine booted; 0 when there is no such
// process, or it has ended and waits only to be reaped.
uint64_t ProcessStartTicks(int pid);
// The same, from a process's stat file (/proc/PID/stat) opened before: 0 once that process has
// ended, though the file is still open.
uint64_t ProcessStartTicksFromStat(int statFd);

// Whether pid still names the process that started at start (ProcessStartTicks of it then).
bool ProcessLives(int pid, uint64_t start);

}  // namespace kavlo
