#include "app/FileCommands.h"

#include "app/FillDialog.h"
#include "app/LoadDialog.h"
#include "app/MemoryView.h"
#include "app/MenuConstants.h"
#include "app/SaveDialog.h"
#include "loaders/Settings.h"
#include "platform/Console.h"
#include "platform/Ports.h"
#include "platform/Terminal.h"
#include "screen/ScreenAreas.h"

namespace kavlo {

void RunDosShell() {
  ScreenBuffer saved;
  SaveScreen(saved);
  SetWindow(1, 1, 80, 25);
  uint8_t attr = TextAttr;
  SetBackground(0);
  SetForeground(7);
  ClearWindow();
  WriteLine("Exit Return to KAVLO...");
  RunUserShell();
  RestoreScreen(saved);
  TextAttr = attr;
}

void RunFileMenu(int& move) {
  RefreshView = false;
  AreaBuffer saved;
  SaveArea(13, 5, 29, 12, saved);
  int entry = 1;
  uint8_t key = 0;
  while (true) {
    PullDownMenu(entry, key, 13, 1, 24, 7, FileMenu, FileHelp);
    if (key == 13) {
      CheckMemoryFiles();
      switch (entry) {
        case 1:
          LoadFileDialog();
          break;
        case 2:
          SaveToFileDialog();
          break;
        case 3:
          FillDialog();
          break;
        case 4:
          RunDosShell();
          break;
        default:
          key = 27;
          break;
      }
    }
    SetWindow(2, 5, 79, 24);
    if (key == 27 || key == 0x4B || key == 0x4D) break;
  }
  move = key == 0x4B ? -1 : key == 0x4D ? 1 : 0;
  RestoreArea(13, 5, 29, 12, saved);
  SetBackground(1);
  if (RefreshView) ShowDumpPage(CurrentAddress);
}

}  // namespace kavlo
