// kavlo --check [-1|-2|-3]: whether an emulator answers on the chosen port.
#pragma once

#include <string>
#include <vector>

namespace kavlo {

// arguments[0] is "--check"; -1, -2 or -3 may follow. Writes two patterns to a few addresses,
// reads each back and puts the bytes that were there back. Gives 0 when the emulator answers;
// otherwise 1, with what status bit 7 showed and what that suggests; 2 for a bad argument.
int CheckPortFromCommandLine(const std::vector<std::string>& arguments);

}  // namespace kavlo
