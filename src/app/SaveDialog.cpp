#include "app/SaveDialog.h"

#include <string>
#include <vector>

#include "app/AddressRange.h"
#include "app/DialogBox.h"
#include "app/MemoryView.h"
#include "link/EmulatorLink.h"
#include "link/EmulatorTurn.h"
#include "loaders/LoadResult.h"
#include "platform/dos/Console.h"
#include "platform/files/Files.h"
#include "platform/files/Folders.h"
#include "platform/ports/Ports.h"
#include "platform/ports/RecordFile.h"
#include "platform/terminal/Presenter.h"
#include "screen/FileNameEdit.h"
#include "screen/KeyInput.h"

namespace kavlo {

namespace {

constexpr int NameField = 30;
FileNameHistory SaveHistory;

// Asks for the range and the file name; false when the user closed the dialog.
bool AskRange(EmulatorAddress& start, EmulatorAddress& end, std::string& name) {
  const RangeForm form{20, 1, nullptr, 20, 2, nullptr, 2, 3};
  RangeAnswer answer = RangeAnswer::Refused;
  while (answer == RangeAnswer::Refused) {
    SetBackground(7);
    ClearWindow();
    SetForeground(11);
    WriteLine(" Start Address : ");
    WriteLine(" End Address   : ");
    SetForeground(15);
    answer = AskAddressRange(form, start, end);
  }
  if (answer == RangeAnswer::Closed) return false;
  SetForeground(14);
  WriteText("\n\r FILE NAME : ");
  FileNameEdit(name, NameField, SaveHistory);  // kept as typed: file names here are case-sensitive
  return !name.empty() && name != EscText();
}

// Whether the file can be made, retrying a medium that is not ready or write-protected, and the
// question before an existing file is overwritten: a target that could not be written (a device,
// a FIFO, a file the user may not write) is refused without it. False when the dialog is to
// close. name is as typed, for the messages; path is the file it names.
bool CheckSaveTarget(const std::string& name, const std::string& path) {
  uint16_t code = 0;
  while (true) {
    bool askAgain = code != 150;  // a write-protected disk is tried again without the question
    bool exists = false;
    code = CheckReplaceable(path, exists);
    if (askAgain && exists && code == 0) {
      ClearWindow();
      WriteText(" \"" + ShownFileName(name, NameField) + "\" is exist Over write Y/N :");
      uint8_t answer = 0;
      ChooseKey(answer, "NY", WhereX(), WhereY());
      if (answer == 'N') return false;
    }
    if (code == 0) return true;
    ClearWindow();
    ShowFileError(code);
    if (code == 152 || code == 150) {
      WriteText(code == 152 ? " Stricke any key when ready..." : " Strike any key when ready...");
      if (WaitForKeyPress() == 27) return false;
      continue;
    }
    // Any other refusal: the message stays until a key closes the dialog.
    WriteText(" Strike any key...");
    WaitForKeyPress();
    return false;
  }
}

// The range is read whole, then replaces the file in one step: a failure leaves the file as it
// was, and no ending signal leaves half a file behind.
void SaveRange(const std::string& name, const std::string& path, EmulatorAddress start,
               EmulatorAddress end) {
  GoToXY(1, WhereY());
  DeleteLine();
  WriteText(" Writing..." + ShownFileName(name, NameField));
  PresentScreen();  // shown before the range is read, which may take long on a real port
  std::vector<uint8_t> bytes;
  {
    EmulatorTurn turn("saving");
    if (!turn.taken) return;  // given up: nothing saved
    bytes.resize(static_cast<size_t>(end - start) + 1);
    ReadEmulatorBlock(start, bytes.size(), bytes.data());
  }
  uint16_t code = ReplaceFile(path, bytes.data(), bytes.size());
  if (code == 0) return;
  WriteText("\r\n");
  if (code == 101) {
    WriteLine("  Write Error or Disk Full");
    WriteText("  Strike any key...\a");
  } else {
    ShowFileError(code);
    WriteText(" Strike any key...");
  }
  WaitForKeyPress();
}

// Why a file that the emulator's own state lives in is no place for a save, or nullptr: emptying
// the memory file would lose all of emulator memory, and a record replaced would no longer tell
// what the emulator holds.
const char* SaveRefusal(const std::string& path) {
  if (IsSimulatedMemoryFile(path)) return " Not saved: that file is the emulator's memory";
  if (IsRecordFileAt(path)) return " Not saved: that file is an emulator's record";
  return nullptr;
}

}  // namespace

void SaveToFileDialog() {
  AreaBuffer saved;
  OpenFileDialogBox(saved, " SAVE to FILE  ");
  EmulatorAddress start = 0, end = 0;
  std::string name;
  bool asked = AskRange(start, end, name);
  std::string path = ExpandHomeFolder(name);
  if (!asked) {
  } else if (const char* refusal = SaveRefusal(path)) {
    ClearWindow();
    WriteLine(refusal);
    WriteText(" Strike any key...");
    WaitForKeyPress();
  } else if (CheckSaveTarget(name, path)) {
    SaveRange(name, path, start, end);
  }
  CloseFileDialogBox(saved);
}

}  // namespace kavlo
