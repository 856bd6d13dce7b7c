#include "app/MainScreen.h"

#include "app/DialogBox.h"
#include "app/Editor.h"
#include "app/EmulatorWaitBox.h"
#include "app/FileCommands.h"
#include "app/HelpPages.h"
#include "app/MemoryView.h"
#include "app/MenuLists.h"
#include "app/OptionsMenu.h"
#include "app/ScreenLayout.h"
#include "link/PortSet.h"
#include "platform/dos/Console.h"
#include "platform/ports/Ports.h"
#include "screen/Menus.h"
#include "screen/ScreenAreas.h"

namespace kavlo {

int MainChoice;         // set by ResetSession, and left where the last run of the loop ended
int MenuMove;           // set as the loop begins
uint8_t SavedTextAttr;  // set as RunMainScreen begins
CursorLines SavedCursorShape;

static const char TitleLine[] = "                      EPROM Emulator KAVLO VER 2.1 DP2";
static const char CreditLine[] =  // 73 characters
    "    Loads, shows, edits, fills and saves the memory of the EPROM emulator";
// In its place while the simulated emulator stands in for a printer port that was not found.
static const char StandInLine[] =  // 73 characters
    "    No printer port found: the simulated emulator stands in for LPT1     ";

// The chosen port's claim is tried before a command moves its first byte. A refusal is told once
// per port choice; the port then reads as absent and the session goes on.
static void ClaimChosenPort() {
  PortRefusal refusal;
  if (!ClaimPortAt(DataPort, refusal)) ShowPortRefusal(refusal);
}

// Rows 1 and 2 in yellow on black from the top of the whole-screen window; TextAttr is left
// yellow on blue.
static void WriteTitleLines() {
  SetForeground(14);
  SetBackground(0);
  WriteLine(TitleLine);
  WriteLine(SimulatorStoodIn ? StandInLine : CreditLine);
  SetBackground(1);
}

void RunMainScreen() {
  SavedTextAttr = TextAttr;
  SetForeground(15);
  SetBackground(0);
  SaveCursorShape();
  SavedCursorShape = CursorShape;
  ClearWindow();
  ShadeArea(MainScreenShade, 9);
  // The titles, bar and frame stand before the port's claim, whose refusal box needs a whole
  // screen around it; the memory view reads the port, so it comes after the claim.
  uint8_t attr = TextAttr;
  WriteTitleLines();
  DrawMenuBar(MenuBarPlace.x1, MenuBarPlace.y1, MenuBarPlace.x2, MenuBarPlace.y2, MainMenuBar);
  TextAttr = attr;
  SetWindow(WorkWindow);
  SetupMenuWait();
  ClaimChosenPort();
  ShowDumpPage(0);
  SetWindow(WholeScreen);
  MenuMove = MenuMoveStay;
  do {
    WriteTitleLines();
    WatchViewInKeyWaits(true);  // the view shows other processes' writes
    MenuBar(MainChoice, MenuBarPlace.x1, MenuBarPlace.y1, MenuBarPlace.x2, MenuBarPlace.y2,
            MainMenuBar, MenuMove);
    WatchViewInKeyWaits(false);
    SetWindow(WorkWindow);
    CheckMemoryFiles();  // each command begins on a memory file that still holds its writes
    if (MainChoice == 2 || MainChoice == 3) ClaimChosenPort();  // File and Edit move bytes
    switch (MainChoice) {
      case 1:
        RunHelpPages();
        break;
      case 2:
        WatchViewInKeyWaits(true);  // also under the menu's pull-down and dialogs
        RunFileMenu(MenuMove);
        WatchViewInKeyWaits(false);
        MainChoice += MenuMove;
        break;
      case 3:
        RunEditScreen(MenuMove);  // ends on Esc only, so the bar stays on Edit
        break;
      case 4:
        WatchViewInKeyWaits(true);
        RunOptionsMenu(MenuMove);
        WatchViewInKeyWaits(false);
        MainChoice += MenuMove;
        break;
      default:
        MenuMove = MenuMoveQuit;
        break;
    }
    SetWindow(WholeScreen);
  } while (!(MainChoice == MainMenuBar[MenuHeader].Pos && MenuMove == MenuMoveQuit));
  TextAttr = SavedTextAttr;
  ClearWindow();
}

}  // namespace kavlo
