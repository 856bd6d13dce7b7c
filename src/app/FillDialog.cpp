#include "app/FillDialog.h"

#include <string>

#include "app/AddressRange.h"
#include "app/MemoryView.h"
#include "app/ScreenLayout.h"
#include "app/ViewState.h"
#include "link/EmulatorLink.h"
#include "link/EmulatorTurn.h"
#include "link/RecordKeeping.h"
#include "loaders/HexText.h"
#include "platform/dos/Console.h"
#include "platform/terminal/Presenter.h"
#include "screen/AreaCovers.h"
#include "screen/CursorShape.h"
#include "screen/Frames.h"
#include "screen/KeyInput.h"
#include "screen/ScreenAreas.h"

namespace kavlo {

// Writes value over start..end, turning the spinner at window position (x, y) by the count of
// bytes written.
static void FillRange(EmulatorAddress start, EmulatorAddress end, uint8_t value, int x, int y) {
  EmulatorTurn turn("filling");
  if (!turn.taken) return;  // given up: nothing written
  DeclareWrites(start, end);
  uint32_t spinCounter = 0;
  for (EmulatorAddress a = start; a <= end; ++a) {
    WriteEmulatorByte(value, a);
    ++spinCounter;
    uint8_t spin = 0;
    switch (spinCounter) {
      case 127:
        spin = '-';
        break;
      case 255:
        spin = '/';
        break;
      case 383:
        spin = '|';
        break;
      case 511:
        spin = '\\';
        break;
      case 639:
        spinCounter = 126;
        break;
      default:
        break;
    }
    if (spin != 0) {  // shown at once: the turning says how far the fill has come
      GoToXY(x, y);
      WriteChar(spin);
      PresentScreen();
    }
  }
}

void FillDialog() {
  AreaBuffer saved;
  SaveArea(FillDialogPlace.saved, saved);
  OpenCover({FillDialogPlace.saved, FillDialogPlace.box, FillDialogPlace.shadow}, saved);
  FillArea(FillDialogPlace.box, 7);
  ShadeArea(FillDialogPlace.shadow, 0);
  SetWindow(FillDialogWindow);
  FrameBox('d', 'd', FillDialogFrame, 15);
  ShadeArea(FillDialogPlace.box, 7);
  GoToXY(45, 5);
  SetForeground(14);
  SetBackground(3);
  WriteText("    FILL    ");
  SetBackground(0);
  CursorOn();
  const RangeForm form{35, 6, "Start Address : ", 35, 7, "End Address   : ", 35, 8};
  std::string text;
  while (true) {
    SetBackground(7);
    FillArea(FillDialogForm, 7);
    EmulatorAddress start = 0, end = 0;
    RangeAnswer answer = AskAddressRange(form, start, end);
    if (answer == RangeAnswer::Closed) break;
    if (answer == RangeAnswer::Refused) continue;
    GoToXY(35, 8);
    WriteText("Data     : ");
    LineEdit(text, 2);
    if (text == EscText()) break;
    auto value = static_cast<uint8_t>(ParseHexWord(text));
    CurrentAddress = start;
    RefreshView = true;
    WriteText(" ... ");
    int x = WhereX(), y = WhereY();
    CursorOff();
    FillRange(start, end, value, x, y);
    CursorOn();
  }
  SetBackground(1);
  CloseCover(saved);
  RestoreArea(FillDialogPlace.saved, saved);
}

}  // namespace kavlo
