#include "app/MainScreen.h"

#include "app/DialogBox.h"
#include "app/Editor.h"
#include "app/FileCommands.h"
#include "app/HelpPages.h"
#include "app/MemoryView.h"
#include "app/MenuConstants.h"
#include "app/OptionsMenu.h"
#include "link/PortSet.h"
#include "platform/Console.h"
#include "platform/Ports.h"
#include "screen/ScreenAreas.h"

namespace kavlo {

int MainChoice = 1;
int MenuMove = 0;
uint8_t SavedTextAttr = 0x07;
CursorLines SavedCursorShape;

static const char TitleLine[] = "                      EPROM Emulator KAVLO VER 2.1 DP2";
static const char CreditLine[] =  // 73 characters
    "    Loads, shows, edits, fills and saves the memory of the EPROM emulator";

void SetWorkWindow() {
  SetWindow(2, 5, 80, 24);
}

// The chosen port is claimed before a command moves its first byte. A refusal is told once per
// port choice; the port then reads as absent and the session goes on.
static void ClaimChosenPort() {
  PortRefusal refusal;
  if (ClaimPortAt(DataPort, refusal)) return;
  uint8_t attr = TextAttr;
  AreaBuffer saved;
  OpenFileDialogBox(saved, " PRINTER PORT ");
  SetForeground(15);
  WriteText(refusal.denied ? " No permission for " + refusal.device
                           : " " + refusal.device + " is busy or cannot be opened");
  WriteText("\r\n");
  WriteText(" Strike any key...");
  WaitForKeyPress();
  CloseFileDialogBox(saved);
  SetWorkWindow();  // the dialog's text window gives way to the work window it was called in
  TextAttr = attr;
}

void RunMainScreen() {
  SavedTextAttr = TextAttr;
  SetForeground(15);
  SetBackground(0);
  SaveCursorShape();
  SavedCursorShape = CursorShape;
  ClearWindow();
  ShadeArea(1, 3, 79, 24, 9);
  SetWorkWindow();
  ClaimChosenPort();
  ShowDumpPage(0);
  SetWindow(1, 1, 80, 25);
  MenuMove = 0;
  do {
    SetForeground(14);
    SetBackground(0);
    WriteLine(TitleLine);
    WriteLine(CreditLine);
    SetBackground(1);
    MenuBar(MainChoice, 1, 3, 80, 24, MainMenuBar, MenuMove);
    SetWorkWindow();
    CheckMemoryFiles();  // each command begins on a memory file that still holds its writes
    if (MainChoice == 2 || MainChoice == 3) ClaimChosenPort();  // File and Edit move bytes
    switch (MainChoice) {
      case 1:
        RunHelpPages();
        break;
      case 2:
        RunFileMenu(MenuMove);
        MainChoice += MenuMove;
        break;
      case 3:
        RunEditScreen(MenuMove);  // ends on Esc only, so the bar stays on Edit
        break;
      case 4:
        RunOptionsMenu(MenuMove);
        MainChoice += MenuMove;
        break;
      default:
        MenuMove = 3;
        break;
    }
    SetWindow(1, 1, 80, 25);
  } while (!(MainChoice == MainMenuBar[0].Pos && MenuMove == 3));
  TextAttr = SavedTextAttr;
  ClearWindow();
}

}  // namespace kavlo
