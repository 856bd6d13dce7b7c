// How the command line waits for an emulator another process holds: one note on stderr saying
// for what (none when quiet), a wait in the lock that Ctrl-C gives up, and a refused real port
// as the end.
#pragma once

namespace kavlo {

void SetupCommandLineWait(bool quiet);

}  // namespace kavlo
