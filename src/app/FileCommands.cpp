#include "app/FileCommands.h"

#include "app/FillDialog.h"
#include "app/LoadDialog.h"
#include "app/MemoryView.h"
#include "app/MenuLists.h"
#include "app/PullDownCommands.h"
#include "app/SaveDialog.h"
#include "app/ScreenLayout.h"
#include "app/ViewState.h"
#include "platform/dos/Console.h"
#include "platform/terminal/Terminal.h"
#include "screen/ScreenAreas.h"

namespace kavlo {

void RunDosShell() {
  ScreenBuffer saved;
  SaveScreen(saved);
  SetWindow(WholeScreen);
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
  static constexpr MenuCommand commands[] = {LoadFileDialog, SaveToFileDialog, FillDialog,
                                             RunDosShell};
  RefreshView = false;
  move = RunPullDownCommands(FileMenuPlace, FileMenu, FileHelp, commands);
  SetBackground(1);
  if (RefreshView) ShowDumpPage(CurrentAddress);
}

}  // namespace kavlo
