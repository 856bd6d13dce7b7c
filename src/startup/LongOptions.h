// The long options of the command line: one table of their names, the arguments they take and
// what they set in the request, or the question they answer. They may stand anywhere after the
// file name; the questions also in its place.
#pragma once

#include <cstddef>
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
  bool update = false;             // --update: write only what the emulator does not hold
  std::string base;                // --base ADDR, as given
  bool quiet = false;              // --quiet: stdout stays empty, a failure is one stderr line
  bool map = false;                // --map: where the load wrote, after its lines
};

struct LongOption {
  const char* name;      // without the leading "--"
  int argumentCount;     // arguments that follow it
  const char* synopsis;  // the option with its arguments, for --help; nullptr: not listed there
  const char* summary;   // one line for --help
  // Applies the option with its arguments; false with a message when they are not acceptable.
  bool (*apply)(CommandLineRequest& request, const std::vector<std::string>& values,
                std::string& error);
  // A question (--help, --version): answered on stdout wherever it stands, and nothing else is
  // done; apply is then nullptr.
  void (*answer)() = nullptr;
  // A command of its own that stands first, without a file (--check): not among the options
  // after FILE; apply then refuses it there.
  bool first = false;
  // The words that may follow such a command, for the completion: "-1 -2 -3".
  const char* follows = "";
};

extern const std::vector<LongOption> LongOptions;

// The entry of "--name", or nullptr.
const LongOption* FindLongOption(std::string_view name);
// The name in a long option's word after its dashes: up to an "=" that gives its first value
// ("base=E000" is "base").
std::string_view LongOptionName(std::string_view text);
// How many arguments after a long option's word ("--save", "--base=E000") are its values; 0 for
// a word that names no long option.
size_t ValuesAfter(std::string_view word);

// The first question among the arguments, as argument 1 or after the file name (not as the
// argument of another option), answered; false when they ask none.
bool AnswerQuestion(const std::vector<std::string>& arguments);

}  // namespace kavlo
