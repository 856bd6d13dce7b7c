#include "startup/LongOptions.h"

#include "loaders/Settings.h"
#include "startup/CommandLine.h"
#include "startup/PortList.h"

namespace kavlo {

namespace {

// Compare and save are the command line's one action each; they exclude one another.
constexpr const char* WatchAlone = "--watch cannot be given with --compare or --save";

constexpr const char* UpdateAlone = "--update cannot be given with --compare or --save";

bool SetAction(CommandLineRequest& request, CommandLineAction action, std::string& error) {
  if (request.watch || request.update) {
    error = request.watch ? WatchAlone : UpdateAlone;
    return false;
  }
  if (request.action != CommandLineAction::Load && request.action != action) {
    error = "--compare and --save cannot be given together";
    return false;
  }
  request.action = action;
  return true;
}

bool ApplyCompare(CommandLineRequest& request, const std::vector<std::string>&,
                  std::string& error) {
  return SetAction(request, CommandLineAction::Compare, error);
}

bool ApplySave(CommandLineRequest& request, const std::vector<std::string>& values,
               std::string& error) {
  request.saveStart = values[0];
  request.saveEnd = values[1];
  return SetAction(request, CommandLineAction::Save, error);
}

// Watching reloads a load; it excludes the other actions.
bool ApplyWatch(CommandLineRequest& request, const std::vector<std::string>&, std::string& error) {
  if (request.action != CommandLineAction::Load) {
    error = WatchAlone;
    return false;
  }
  request.watch = true;
  return true;
}

// An update is a load; it excludes the other actions.
bool ApplyUpdate(CommandLineRequest& request, const std::vector<std::string>&, std::string& error) {
  if (request.action != CommandLineAction::Load) {
    error = UpdateAlone;
    return false;
  }
  request.update = true;
  return true;
}

bool ApplyBase(CommandLineRequest& request, const std::vector<std::string>& values, std::string&) {
  request.base = values[0];
  return true;
}

bool ApplyQuiet(CommandLineRequest& request, const std::vector<std::string>&, std::string&) {
  request.quiet = true;
  return true;
}

bool ApplyMap(CommandLineRequest& request, const std::vector<std::string>&, std::string&) {
  request.map = true;
  return true;
}

// The check of a port has no file: it stands first.
bool ApplyCheck(CommandLineRequest&, const std::vector<std::string>&, std::string& error) {
  error = "--check stands first, without a file: kavlo --check [-1|-2|-3]";
  return false;
}

bool ApplyIgnoreChecksums(CommandLineRequest&, const std::vector<std::string>&, std::string&) {
  IgnoreChecksums = true;
  return true;
}

}  // namespace

const std::vector<LongOption> LongOptions = {
    {"compare", 0, "--compare", "read back what the load would write; write nothing", ApplyCompare},
    {"save", 2, "--save START END", "save START..END (hex) to FILE as -b, -h, -s or its name",
     ApplySave},
    {"watch", 0, "--watch", "reload FILE on each change; Enter: whole, Ctrl-C: end", ApplyWatch},
    {"update", 0, "--update", "write only the bytes the emulator does not hold already",
     ApplyUpdate},
    {"quiet", 0, "--quiet", "nothing on success; on failure one line on stderr", ApplyQuiet},
    {"map", 0, "--map", "after the load: ranges written, a picture of the 128 KiB", ApplyMap},
    {"ignore-checksums", 0, "--ignore-checksums", "load records whatever their checksums",
     ApplyIgnoreChecksums},
    {"base", 1, "--base ADDR", "hex: taken off every record address (a ROM linked at ADDR)",
     ApplyBase},
    {"help", 0, "--help", "this list; nothing is loaded", nullptr, ShowOptionSummary},
    {"version", 0, "--version", "the version; nothing is loaded", nullptr, ShowVersion},
    {"check", 0, "--check [-1|-2|-3]", "whether an emulator answers on LPT1..3", ApplyCheck,
     nullptr, true, "-1 -2 -3"},
    {"ports", 0, "--ports", "the ports kavlo sees, each with its KAVLO_PORTS entry", nullptr,
     ShowPorts},
    // The words the bash completion offers, asked of the kavlo it completes for.
    {"list-options", 0, nullptr, nullptr, nullptr, ListOptions},
};

const LongOption* FindLongOption(std::string_view name) {
  for (const LongOption& option : LongOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

std::string_view LongOptionName(std::string_view text) {
  return text.substr(0, text.find('='));
}

size_t ValuesAfter(std::string_view word) {
  const LongOption* option = FindLongOption(LongOptionName(word.substr(2)));
  if (option == nullptr) return 0;
  int values = option->argumentCount - (word.find('=') != std::string_view::npos ? 1 : 0);
  return values > 0 ? static_cast<size_t>(values) : 0;
}

bool AnswerQuestion(const std::vector<std::string>& arguments) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string_view word = arguments[i];
    if (!word.starts_with("--")) continue;
    const LongOption* option = FindLongOption(LongOptionName(word.substr(2)));
    if (option == nullptr) continue;
    if (option->answer != nullptr && word.find('=') == std::string_view::npos) {
      option->answer();
      return true;
    }
    if (i > 0) i += ValuesAfter(word);  // its arguments are no questions; argument 1 is the file
  }
  return false;
}

}  // namespace kavlo
