// The command-line face: a banner, the options, one load, one line of outcome.
#pragma once

#include <string>
#include <vector>

namespace kavlo {

void ShowBanner();
// arguments[0] is the file name, the rest are options and offsets.
void LoadFromCommandLine(const std::vector<std::string>& arguments);

}  // namespace kavlo
