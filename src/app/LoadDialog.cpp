#include "app/LoadDialog.h"

#include <string>

#include "app/DialogBox.h"
#include "app/PipeWait.h"
#include "app/ViewState.h"
#include "link/EmulatorTurn.h"
#include "loaders/FileFormats.h"
#include "loaders/HexText.h"
#include "loaders/Settings.h"
#include "platform/dos/Console.h"
#include "platform/files/Folders.h"
#include "screen/FileNameEdit.h"
#include "screen/KeyInput.h"

namespace kavlo {

namespace {

constexpr int NameField = 36;
constexpr int AddressField = 5;
FileNameHistory LoadHistory;

// One file to load: its name as typed, the format it loads as, and the address.
struct LoadChoice {
  std::string name;
  const FileFormat* format = nullptr;
  int32_t offset = 0;
};

// Asks for the file name and the address below it; false when the dialog is to close. With the
// file type Bin, a file that is plainly text records loads as them: the prompt is theirs, and
// the format stands to the right of the address field.
bool AskNameAndOffset(const FileFormat& chosen, LoadChoice& choice) {
  std::string& name = choice.name;
  DeleteLine();
  WriteText(" FILE NAME :");
  FileNameEdit(name, NameField, LoadHistory);  // kept as typed: file names here are case-sensitive
  if (name.empty() || name == EscText()) return false;
  const FileFormat* found =
      chosen.isRecordLine == nullptr ? FormatOfFileContent(ExpandHomeFolder(name)) : nullptr;
  choice.format = found != nullptr ? found : &chosen;
  SetForeground(11);
  WriteText("\r\n");
  WriteText(choice.format->prompt);
  if (found != nullptr) {
    int x = WhereX(), y = WhereY();
    WriteText(std::string(AddressField + 2, ' ') + "reads as " + found->name);
    GoToXY(x, y);
  }
  std::string address;
  LineEdit(address, AddressField);
  if (address == EscText()) return false;
  choice.offset = static_cast<int32_t>(ParseHexLong(address));
  return true;
}

// Loads the file, and again while the drive is not ready; a text-record file with a bad record
// waits for a key. False when Esc at such a prompt closes the dialog.
bool LoadWithRetries(const FileFormat& format, const std::string& path, int32_t offset,
                     LoadResult& result) {
  while (true) {
    LoadOutcome outcome;
    {
      EmulatorTurn turn("loading");
      if (!turn.taken) return false;  // given up: the dialog closes
      StartLoadKeys();                // Esc gives up a wait for a pipe's data
      outcome = format.load(RequestFromSettings(path, offset));
      EndLoadKeys();
    }
    TakeLoadIntoView(outcome);
    result = outcome.result;
    if (result == 152) {
      ClearWindow();
      ShowFileError(152);
    } else if (!outcome.failed) {
      return true;
    }
    WriteText(" Strike any key...");
    if (WaitForKeyPress() == 27) return false;
    if (result != 152) return true;
  }
}

// The message of a failed load under the prompt; a missing file also by its name.
void ReportFailure(const std::string& name, LoadResult result) {
  WriteText("\n\r");
  if (result == LoadGivenUp) WriteLine(" Load given up (Esc) while waiting for data");
  ShowFileError(result);
  if (result == 2) WriteLine("   \"" + ShownFileName(name, NameField) + "\"");
}

}  // namespace

void LoadFileDialog() {
  AreaBuffer saved;
  OpenFileDialogBox(saved, " LOAD FILE ");
  const FileFormat& format = CurrentFileFormat();
  bool nextFile = true;
  while (true) {
    if (nextFile) {  // after a load that worked the window starts afresh; a failure stays above
      SetBackground(7);
      ClearWindow();
    }
    LoadChoice choice;
    LoadResult result = 0;
    if (!AskNameAndOffset(format, choice)) break;
    if (!LoadWithRetries(*choice.format, ExpandHomeFolder(choice.name), choice.offset, result)) {
      break;
    }
    nextFile = result == 0;
    if (!nextFile) ReportFailure(choice.name, result);
  }
  CloseFileDialogBox(saved);
}

}  // namespace kavlo
