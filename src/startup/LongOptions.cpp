#include "startup/LongOptions.h"

#include "loaders/Settings.h"

namespace kavlo {

namespace {

// Compare and save are the command line's one action each; they exclude one another.
constexpr const char* WatchAlone = "--watch cannot be given with --compare or --save";

bool SetAction(CommandLineRequest& request, CommandLineAction action, std::string& error) {
  if (request.watch) {
    error = WatchAlone;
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

bool ApplyIgnoreChecksums(CommandLineRequest&, const std::vector<std::string>&, std::string&) {
  IgnoreChecksums = true;
  return true;
}

}  // namespace

const std::vector<LongOption> LongOptions = {
    {"compare", 0, "--compare",
     "read back what the load would write and write nothing; exit 0 when the emulator holds "
     "the file, 1 when not",
     ApplyCompare},
    {"save", 2, "--save START END",
     "save emulator memory START..END (hex) to the file in the format of -b, -h or -s", ApplySave},
    {"watch", 0, "--watch",
     "after the load, load the file again whenever it changes, writing only the bytes that "
     "changed; Enter loads it whole again, Ctrl-C ends",
     ApplyWatch},
    {"ignore-checksums", 0, "--ignore-checksums",
     "load HEX and S-record records whatever their checksums", ApplyIgnoreChecksums},
};

const LongOption* FindLongOption(std::string_view name) {
  for (const LongOption& option : LongOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace kavlo
