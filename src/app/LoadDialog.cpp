#include "app/LoadDialog.h"

#include <string>

#include "app/DialogBox.h"
#include "loaders/FileFormats.h"
#include "loaders/HexText.h"
#include "loaders/Settings.h"
#include "platform/Console.h"
#include "screen/KeyInput.h"

namespace kavlo {

void LoadFileDialog() {
  AreaBuffer saved;
  OpenFileDialogBox(saved, " LOAD FILE ");
  const FileFormat& format = CurrentFileFormat();
  bool hexType = format.textRecords;
  std::string name, address;
  while (true) {
    SetBackground(7);
    ClearWindow();
    LoadFailed = false;
    LoadResult result = 0;
    do {
      DeleteLine();
      WriteText(" FILE NAME :");
      LineEdit(name, 36);  // kept as typed: file names here are case-sensitive
      if (name.empty() || name == EscText()) {
        CloseFileDialogBox(saved);
        return;
      }
      SetForeground(11);
      WriteText("\r\n");
      WriteText(format.prompt);
      LineEdit(address, 5);
      if (address == EscText()) {
        CloseFileDialogBox(saved);
        return;
      }
      auto offset = static_cast<int32_t>(ParseHexLong(address));
      bool prompted = false;
      uint8_t key = 0;
      do {
        format.load(name, offset, result);
        prompted = false;
        if (result == 152) {
          ClearWindow();
          ShowFileError(152);
          WriteText(" Strike any key...");
          key = WaitForKeyPress();
          prompted = true;
        } else if (hexType && LoadFailed) {
          WriteText(" Strike any key...");
          key = WaitForKeyPress();
          prompted = true;
        }
      } while (result == 152 && key != 27);
      if (prompted && key == 27) {
        CloseFileDialogBox(saved);
        return;
      }
      if (result != 0) {
        WriteText("\n\r");
        ShowFileError(result);
        if (result == 2) WriteLine("   \"" + name + "\"");
      }
    } while (result != 0);
  }
}

}  // namespace kavlo
