// One line of progress for long command-line work (a load, a compare, a save): bytes done of
// the total, rate and time left. It goes to stderr, only when stderr is a terminal and the work
// has run for about half a second, and it is erased at the end, so stdout keeps its text and a
// pipe sees none of it. Without a StartProgress the other two do nothing.
#pragma once

#include <cstdint>

namespace kavlo {

void StartProgress(uint32_t total);
void AdvanceProgress(uint32_t done);
// Erases the line; harmless when nothing runs, so the work and its caller may both end it.
void EndProgress();

}  // namespace kavlo
