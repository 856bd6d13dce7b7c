#include "startup/CommandLine.h"

#include <cstdio>
#include <filesystem>

#include "link/PortSet.h"
#include "loaders/BinaryLoader.h"
#include "loaders/HexText.h"
#include "loaders/IntelHex.h"
#include "loaders/LoadTarget.h"
#include "loaders/MotorolaHex.h"
#include "loaders/Settings.h"
#include "platform/Bios.h"
#include "platform/Console.h"
#include "platform/Fatal.h"
#include "platform/Ports.h"
#include "platform/Progress.h"
#include "startup/LongOptions.h"
#include "startup/Watch.h"

namespace kavlo {

void ShowBanner() {
  static const char* const Texts[4] = {
      " KAVLOPP                     Version 2.1  ",
      " Loads, shows and edits EPROM emulator RAM",
      "                                          ",
      " Printer Port                             ",
  };
  std::string rule(42, static_cast<char>(0xCD));
  WriteLine("\xC9" + rule + "\xBB");
  for (const char* text : Texts) WriteLine(std::string("\xBA") + text + "\xBA");
  WriteLine("\xC8" + rule + "\xBC");
}

// A choice of LPT2 or LPT3 keeps the current port when the BIOS has no port at that position;
// LPT1 is always taken, so that a missing LPT1 is reported rather than another port loaded.
static void ChooseCommandLinePort(uint16_t offset) {
  uint16_t word = PeekBiosWord(offset);
  if (word != 0 || offset == 0x08) ChoosePort(word);
}

// What the command line shown so far stays; the reason follows on stderr, and the exit status
// is 1.
[[noreturn]] static void CommandLineFailure(const std::string& error) {
  FlushConsole(true);
  std::fprintf(stderr, "kavlo: %s\n", error.c_str());
  EndProgram(1);
}

// A long option of the table and its arguments, from arguments[i]; i is left on the last one
// taken. An option not in the table is passed over, as an unknown short one is.
static bool ApplyLongOption(const std::vector<std::string>& arguments, size_t& i,
                            CommandLineRequest& request) {
  const LongOption* option = FindLongOption(std::string_view(arguments[i]).substr(2));
  if (option == nullptr) return true;
  std::string error;
  if (i + option->argumentCount >= arguments.size()) {
    error = std::string(option->synopsis) + " needs " + std::to_string(option->argumentCount) +
            " argument" + (option->argumentCount == 1 ? "" : "s");
  } else {
    std::vector<std::string> values(
        arguments.begin() + static_cast<long>(i) + 1,
        arguments.begin() + static_cast<long>(i) + 1 + option->argumentCount);
    i += static_cast<size_t>(option->argumentCount);
    if (option->apply(request, values, error)) return true;
  }
  CommandLineFailure(error);
}

void LoadFromCommandLine(const std::vector<std::string>& arguments) {
  int32_t offset = 0;
  DataPort = PeekBiosWord(0x08);
  FileType = 'B';
  const std::string& fileName = arguments[0];  // whole: the system refuses a name too long
  WriteLine("");
  ShowBanner();
  CommandLineRequest request;
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i].rfind("--", 0) == 0) {
      if (!ApplyLongOption(arguments, i, request)) return;
      continue;
    }
    std::string text = arguments[i].substr(0, 5);
    if (text.empty() || text[0] != '-') {
      offset = static_cast<int32_t>(ParseHexLong(text));
      continue;
    }
    if (text.size() < 2) continue;
    char letter = text[1] >= 'a' && text[1] <= 'z' ? static_cast<char>(text[1] - 32) : text[1];
    switch (letter) {
      case 'B':
        FileType = 'B';
        break;
      case 'H':
        FileType = 'H';
        break;
      case 'S':
        FileType = 'S';
        break;
      case 'E':
        LoadMethod = 2;
        break;
      case 'O':
        LoadMethod = 1;
        break;
      case 'V':
        VerifyWrites = true;
        break;
      case '1':
        ChooseCommandLinePort(0x08);
        break;
      case '2':
        ChooseCommandLinePort(0x0A);
        break;
      case '3':
        ChooseCommandLinePort(0x0C);
        break;
      default:
        break;
    }
  }
  // Compare and save are not done by this face yet: refused, not taken for a load.
  if (request.action != CommandLineAction::Load)
    CommandLineFailure("--compare and --save are not built yet");
  ChoosePort(DataPort);
  if (DataPort == 0) {
    // No printer port at LPT1: registers 0 to 2 belong to other hardware and are never driven.
    WriteLine(" No printer port at LPT1: nothing loaded");
    return;
  }
  // The port is claimed before the first byte moves: a refusal is one line on stderr, not a
  // message glued to the load's progress.
  if (PortRefusal refusal; !ClaimPortAt(DataPort, refusal)) PortFailure(RefusalMessage(refusal));
  static LoadImage known;  // what the emulator holds, for a watch's reloads
  if (request.watch) {
    std::string error;
    if (!StartWatching(fileName, error)) CommandLineFailure(error);
    WrittenImage = &known;
  }
  // Progress counts the bytes of the file that the loader has gone through.
  std::error_code unknown;
  auto size = static_cast<uint32_t>(std::filesystem::file_size(fileName, unknown));
  StartProgress(unknown ? 0 : size);
  LoadResult result = 0;
  if (FileType == 'B') {
    LoadBinaryImage(fileName, offset, result);
    if (result == VerifyMismatch) {
      WriteText("Writing KAVLO error...\a");
    } else if (result == 0) {
      WriteLine("  Complete");
    } else {
      ShowFileError(result);
    }
    EndLine();
  } else if (FileType == 'H') {
    LoadIntelHex(fileName, offset, result);
    if (result != 0) ShowFileError(result);
  } else {
    LoadMotorolaHex(fileName, offset, result);
    if (result != 0) ShowFileError(result);
  }
  EndProgress();
  WrittenImage = nullptr;
  if (request.watch) WatchAndReload(fileName, offset, known);
}

}  // namespace kavlo
