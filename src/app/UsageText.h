// The command-line usage text, shown by the usage screen of "-?" and by page 2 of the help
// pages: one table, each page taking its lines and its name for the program.
#pragma once

#include <string>
#include <vector>

namespace kavlo {

// The two pages that show the text.
enum class UsagePage { UsageScreen, HelpPages };

// The page's lines, in order, without line ends.
std::vector<std::string> UsageLines(UsagePage page);

}  // namespace kavlo
