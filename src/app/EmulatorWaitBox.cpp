#include "app/EmulatorWaitBox.h"

#include <string>

#include "app/DialogBox.h"
#include "link/EmulatorTurn.h"
#include "platform/Console.h"
#include "platform/Keyboard.h"

namespace kavlo {

namespace {

// How long one look at the keyboard waits between tries for the emulator.
constexpr int KeyLookMs = 100;

// The console as the box found it.
struct ConsoleState {
  ConsoleWindow window;
  int x = 1, y = 1;
  uint8_t attribute = 0;
};

ConsoleState Keep() {
  return {CurrentWindow(), WhereX(), WhereY(), TextAttr};
}

void Restore(const ConsoleState& state) {
  SetWindow(state.window.left, state.window.top, state.window.right, state.window.bottom);
  GoToXY(state.x, state.y);
  TextAttr = state.attribute;
}

AreaBuffer WaitSaved;
ConsoleState WaitState;
bool WaitShown = false;

void CloseWaitBox() {
  if (!WaitShown) return;
  WaitShown = false;
  CloseFileDialogBox(WaitSaved);
  Restore(WaitState);
}

void OpenWaitBox(const std::string& holder) {
  WaitState = Keep();
  OpenFileDialogBox(WaitSaved, " EMULATOR BUSY ");
  WaitShown = true;
  SetForeground(15);
  WriteText(" Waiting: " + (holder.empty() ? std::string("another program holds it") : holder));
  WriteText("\r\n");
  WriteText(" Esc gives the command up");
}

// Esc gives up; any other key waits on.
bool EscGivesUp() {
  if (ReadKeyValueWithin(KeyLookMs) != 27) return false;
  CloseWaitBox();
  return true;
}

}  // namespace

void ShowPortRefusal(const PortRefusal& refusal) {
  ConsoleState state = Keep();
  AreaBuffer saved;
  OpenFileDialogBox(saved, " PRINTER PORT ");
  SetForeground(15);
  WriteText(refusal.denied ? " No permission for " + refusal.device
                           : " " + refusal.device + " is busy or cannot be opened");
  WriteText("\r\n");
  WriteText(" Strike any key...");
  WaitForKeyPress();
  CloseFileDialogBox(saved);
  Restore(state);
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
