#include "app/LoadDialog.h"

#include <string>

#include "app/DialogBox.h"
#include "app/PipeWait.h"
#include "app/ViewState.h"
#include "link/EmulatorTurn.h"
#include "loaders/FileFormats.h"
#include "loaders/HexText.h"
#include "loaders/Settings.h"
#include "platform/Console.h"
#include "platform/Folders.h"
#include "screen/FileNameEdit.h"
#include "screen/KeyInput.h"

namespace kavlo {

namespace {

constexpr int NameField = 36;
FileNameHistory LoadHistory;

// Asks for the file name and the address below it; false when the dialog is to close.
bool AskNameAndOffset(const FileFormat& format, std::string& name, int32_t& offset) {
  DeleteLine();
  WriteText(" FILE NAME :");
  FileNameEdit(name, NameField, LoadHistory);  // kept as typed: file names here are case-sensitive
  if (name.empty() || name == EscText()) return false;
  SetForeground(11);
  WriteText("\r\n");
  WriteText(format.prompt);
  std::string address;
  LineEdit(address, 5);
  if (address == EscText()) return false;
  offset = static_cast<int32_t>(ParseHexLong(address));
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
    std::string name;
    int32_t offset = 0;
    LoadResult result = 0;
    if (!AskNameAndOffset(format, name, offset)) break;
    if (!LoadWithRetries(format, ExpandHomeFolder(name), offset, result)) break;
    nextFile = result == 0;
    if (!nextFile) ReportFailure(name, result);
  }
  CloseFileDialogBox(saved);
}

}  // namespace kavlo
