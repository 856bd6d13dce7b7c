// The command line's --watch: after the first load, the file is loaded again each time it
// changes, writing only the bytes that differ from what the emulator holds, until Ctrl-C.
#pragma once

#include <string>

#include "loaders/LoadResult.h"

namespace kavlo {

// Starts watching before the first load, so that a change during it is not missed; false with a
// message for stderr in error.
bool StartWatching(const std::string& fileName, std::string& error);

// What the command line does before each reload: it may look at the file again to choose its
// format.
using BeforeReload = void (*)(const std::string& fileName);

// Runs until Ctrl-C (exit status 0) or until the file can no longer be watched (1), loading again
// as load asks. What the emulator holds is what its record knows, whichever kavlo process wrote
// it.
int WatchAndReload(const LoadRequest& load, BeforeReload before = nullptr);

}  // namespace kavlo
