#include "app/EmulatorWaitBox.h"

#include <string>

#include "app/DialogBox.h"
#include "link/EmulatorTurn.h"
#include "platform/dos/Console.h"
#include "platform/terminal/Keyboard.h"
#include "screen/ConsoleState.h"

namespace kavlo {

namespace {

// How long one look at the keyboard waits between tries for the emulator.
constexpr int KeyLookMs = 100;

AreaBuffer WaitSaved;
ConsoleState WaitState;

// The link closes each box it had opened once: by a giveUp that says true, or by taken.
void CloseWaitBox() {
  CloseFileDialogBox(WaitSaved);
  RestoreConsoleState(WaitState);
}

void OpenWaitBox(const std::string& holder) {
  // The keys typed before the box shows (an Esc in one burst with the digits before it) are meant
  // for what follows the wait, not for the box: they act once it is over. They are taken before
  // the box is drawn, so that none typed at the box is among them.
  for (int key = ReadTypedKeyWithin(0); key != NoKeyYet; key = ReadTypedKeyWithin(0)) {
    KeepKeyForLater(key);
  }
  WaitState = KeepConsoleState();
  OpenFileDialogBox(WaitSaved, " EMULATOR BUSY ");
  SetForeground(15);
  WriteText(" Waiting: " + (holder.empty() ? std::string("another program holds it") : holder));
  WriteText("\r\n");
  WriteText(" Esc gives the command up");
}

// Esc gives up; any other key is kept, to act in turn once the wait is over.
bool EscGivesUp() {
  int key = ReadTypedKeyWithin(KeyLookMs);
  if (key == 27) {
    CloseWaitBox();
    return true;
  }
  if (key != NoKeyYet) KeepKeyForLater(key);
  return false;
}

}  // namespace

void ShowPortRefusal(const PortRefusal& refusal) {
  ConsoleState state = KeepConsoleState();
  AreaBuffer saved;
  OpenFileDialogBox(saved, " PRINTER PORT ");
  SetForeground(15);
  WriteText(refusal.denied ? " No permission for " + refusal.device
                           : " " + refusal.device + " is busy or cannot be opened");
  WriteText("\r\n");
  WriteText(" Strike any key...");
  WaitForKeyPress();
  CloseFileDialogBox(saved);
  RestoreConsoleState(state);
}

void SetupMenuWait() {
  TurnWait wait;
  wait.note = OpenWaitBox;
  wait.giveUp = EscGivesUp;
  wait.block = false;
  wait.taken = CloseWaitBox;
  wait.refused = ShowPortRefusal;
  SetTurnWait(wait);
}

}  // namespace kavlo
