// Standard input, output and error as the program relies on them: always open.
#pragma once

namespace kavlo {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file opened
// later takes its number: the emulator's memory file would then receive the program's output or
// give it keys. Runs before anything else is opened; ends the program when /dev/null cannot be
// had.
void OpenClosedStandardDescriptors();

}  // namespace kavlo
