#include "app/MemoryView.h"

#include <algorithm>
#include <string>

#include "app/ScreenLayout.h"
#include "app/ViewState.h"
#include "link/EmulatorTurn.h"
#include "loaders/HexText.h"
#include "platform/dos/Console.h"
#include "screen/AreaCovers.h"
#include "screen/ConsoleState.h"
#include "screen/ScreenAreas.h"

namespace kavlo {

uint8_t DumpCharacter(uint8_t value) {
  return value >= 0x20 && value <= 0x7F ? value : '.';
}

void WriteDumpHeader() {
  WriteLine("       0  1  2  3  4  5  6  7  - 8  9  A  B  C  D  E  F         ASCII ");
  WriteText(std::string(41, '-'));
  WriteLine(std::string(37, '-'));
}

namespace {

// How often a wait for a key looks whether another process wrote the emulator.
constexpr int ViewPollMs = 200;

// Where and how the last lines were drawn, and the record's change count they show. The view
// and the editor draw their lines before their first key wait.
struct ShownLines {
  EmulatorAddress start = 0;
  ConsoleState console;
  uint64_t changes = 0;
};
ShownLines Shown;
// The count of lines that are to be drawn again whatever the record's count is.
constexpr uint64_t NotShown = ~uint64_t{0};

}  // namespace

void DrawDumpLines(EmulatorAddress start) {
  EmulatorTurn turn("showing memory");
  // Given up: what was there stays, and the lines are drawn at the next look.
  Shown = {start, KeepConsoleState(), turn.taken ? ChosenRecordChanges() : NotShown};
  if (!turn.taken) return;
  // Up to 16 lines, the last one the line that reaches the top address; the cursor stays at the
  // end of the last line. The page is read at once, before it is drawn.
  uint8_t page[256] = {};
  ReadEmulatorBlock(start, static_cast<size_t>(std::min(TopAddress - start + 1, 256)), page);
  EmulatorAddress first = start;
  for (int line = 1; line <= 16 && first <= TopAddress; ++line, first += 16) {
    if (line > 1) EndLine();
    std::string characters;
    std::string hex;
    for (EmulatorAddress a = first; a <= first + 15; ++a) {
      if (a == first + 8) hex += "- ";
      if (a == first) {
        SetForeground(7);
        std::string address(1, ' ');
        address += HexAddress(a);
        address += ' ';
        WriteText(address);
        SetForeground(3);
      }
      if (a <= TopAddress) {
        uint8_t value = page[a - start];
        hex += HexByte(value) + " ";
        characters += static_cast<char>(DumpCharacter(value));
      } else {
        hex += "-- ";
        characters += '-';
      }
    }
    WriteText(hex);
    SetForeground(14);
    WriteText("   " + characters);
  }
}

// A pause of the keys this long settles what they wrote: a key after a shorter one pays no sync.
constexpr uint64_t SettleAfterNanos = 5'000'000'000;

static void RedrawChangedView() {
  SettleEmulator(SettleAfterNanos);  // the keys paused: what they wrote reaches the disk
  if (ChosenRecordChanges() == Shown.changes) return;
  if (!TryTakeEmulator("showing memory")) return;  // busy: looked at again at the next wait
  ConsoleState here = KeepConsoleState();
  RestoreConsoleState(Shown.console);
  // Beneath an open pull-down or dialog, which stays as it is.
  DrawBeneathCovers([] { DrawDumpLines(Shown.start); });
  GiveBackEmulator();
  RestoreConsoleState(here);
}

void DrawViewAgain() {
  Shown.changes = NotShown;
}

void KeepViewAfterOwnWrite(uint64_t changes) {
  if (Shown.changes == changes) Shown.changes = ChangesLeft();
}

void WatchViewInKeyWaits(bool on) {
  SetKeyWaitIdle(on ? RedrawChangedView : nullptr, on ? ViewPollMs : 0);
}

void ShowDumpPage(EmulatorAddress address) {
  SetForeground(14);
  SetBackground(1);  // the lines' own, in which a redraw of them draws too
  SetWindow(WorkWindow);
  WriteDumpHeader();
  EmulatorAddress start = address & 0x1FF00;
  CurrentAddress = start;
  DrawDumpLines(start);
  ShadeArea(ViewArea, 1);
}

}  // namespace kavlo
