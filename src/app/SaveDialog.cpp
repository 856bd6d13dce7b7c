#include "app/SaveDialog.h"

#include <string>

#include "app/AddressRange.h"
#include "app/DialogBox.h"
#include "app/MemoryView.h"
#include "link/EmulatorLink.h"
#include "loaders/LoadResult.h"
#include "platform/Console.h"
#include "platform/Fatal.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Ports.h"
#include "platform/Presenter.h"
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

// Opens or creates the file, asking before an existing one is overwritten and retrying a medium
// that is not ready or write-protected. False when the dialog is to close.
// name is as typed, for the messages; path is the file it names.
bool OpenSaveFile(const std::string& name, const std::string& path, ByteFile& file) {
  uint16_t openResult = 0;
  while (true) {
    bool opened = false;
    if (openResult != 150) {
      openResult = OpenFileForUpdate(path, file);
      opened = openResult == 0;
    }
    if (openResult == 2 || openResult == 150 || openResult == 152) {
      openResult = CreateFile(path, file);
    } else {
      ClearWindow();
      WriteText(" \"" + ShownFileName(name, NameField) + "\" is exist Over write Y/N :");
      uint8_t answer = 0;
      ChooseKey(answer, Characters("NY"), WhereX(), WhereY());
      if (opened) CloseFile(file);
      if (answer == 'N') return false;
      openResult = CreateFile(path, file);
    }
    if (openResult == 0) return true;
    ClearWindow();
    ShowFileError(openResult);
    if (openResult == 152 || openResult == 150) {
      WriteText(openResult == 152 ? " Stricke any key when ready..."
                                  : " Strike any key when ready...");
      if (WaitForKeyPress() == 27) return false;
      continue;
    }
    // Any other failure to create: the message stays until a key closes the dialog.
    WriteText(" Strike any key...");
    WaitForKeyPress();
    return false;
  }
}

void WriteRange(ByteFile& file, const std::string& name, EmulatorAddress start,
                EmulatorAddress end) {
  GoToXY(1, WhereY());
  DeleteLine();
  WriteText(" Writing..." + ShownFileName(name, NameField));
  PresentScreen();  // shown before the range is read, which may take long on a real port
  uint8_t buffer[512];
  EmulatorAddress address = start;
  while (address <= end) {
    size_t filled = 0;
    while (filled < sizeof buffer && address <= end) buffer[filled++] = ReadEmulatorByte(address++);
    size_t written = 0;
    if (uint16_t code = WriteBlock(file, buffer, filled, written); code != 0) FatalIoError(code);
    if (written < filled) {
      if (uint16_t code = CloseFile(file); code != 0) FatalIoError(code);
      WriteText("\r\n");
      WriteLine("  Write Error or Disk Full");
      WriteText("  Strike any key...\a");
      WaitForKeyPress();
      return;
    }
  }
  if (uint16_t code = CloseFile(file); code != 0) FatalIoError(code);
}

}  // namespace

void SaveToFileDialog() {
  AreaBuffer saved;
  OpenFileDialogBox(saved, " SAVE to FILE  ");
  EmulatorAddress start = 0, end = 0;
  std::string name;
  ByteFile file;
  bool asked = AskRange(start, end, name);
  std::string path = ExpandHomeFolder(name);
  if (!asked) {
  } else if (IsSimulatedMemoryFile(path)) {
    // Emptying the file that holds emulator memory would lose all of it.
    ClearWindow();
    WriteLine(" Not saved: that file is the emulator's memory");
    WriteText(" Strike any key...");
    WaitForKeyPress();
  } else if (OpenSaveFile(name, path, file)) {
    WriteRange(file, name, start, end);
  }
  CloseFileDialogBox(saved);
}

}  // namespace kavlo
