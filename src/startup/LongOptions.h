// The long options of the command line: one table of their names, the arguments they take and
// what they set in the request. They may stand anywhere after the file name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kavlo {

// What the command line does with the file beyond the settings the short options change.
enum class CommandLineAction { Load, Compare, Save };

struct CommandLineRequest {
  CommandLineAction action = CommandLineAction::Load;
  std::string saveStart, saveEnd;  // --save START END, as given
  bool watch = false;              // --watch: load again whenever the file changes
};

struct LongOption {
  const char* name;      // without the leading "--"
  int argumentCount;     // arguments that follow it
  const char* synopsis;  // the option with its arguments, for --help
  const char* summary;   // one line for --help
  // Applies the option with its arguments; false with a message when they are not acceptable.
  bool (*apply)(CommandLineRequest& request, const std::vector<std::string>& values,
                std::string& error);
};

extern const std::vector<LongOption> LongOptions;

// The entry of "--name", or nullptr.
const LongOption* FindLongOption(std::string_view name);

}  // namespace kavlo
