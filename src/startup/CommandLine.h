// The command-line face: a banner, the options, one load (or a compare or a save of the file),
// one outcome, and the exit status of that outcome.
#pragma once

#include <string>
#include <vector>

namespace kavlo {

void ShowBanner();
// arguments[0] is the file name, the rest are options and offsets. Gives the exit status: 0
// complete, the I/O code of a file that cannot be opened, 255 for a load stopped part way; a
// compare gives 1 when the emulator does not hold the file; 2 for an unknown long option or an
// offset that is no hex number.
int LoadFromCommandLine(const std::vector<std::string>& arguments);

// kavlo --help: every option, one line each, on stdout.
void ShowOptionSummary();
// kavlo --version.
void ShowVersion();
// kavlo --list-options, for the bash completion: a line for each option, with the count of
// arguments it takes and where it stands: "first" (as argument 1 only), "after" (after the file
// name) or "anywhere"; then, for a command that stands first, the words that may follow it.
void ListOptions();

}  // namespace kavlo
