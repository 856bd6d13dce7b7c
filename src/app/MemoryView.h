// The memory view: 16 lines of 16 bytes with address, hex and characters, read from the device
// every time it is drawn.
#pragma once

#include <cstdint>

#include "link/EmulatorLink.h"

namespace kavlo {

void ShowDumpPage(EmulatorAddress address);
// The 16 lines from start at the cursor, read in one operation; the view remembers where, to draw
// them again when another process writes the emulator.
void DrawDumpLines(EmulatorAddress start);

// While on, each wait for a key draws the last lines drawn again, where they were, when the
// emulator's record says another process wrote it since, beneath any pull-down or dialog open
// over them; the console is left as it was.
void WatchViewInKeyWaits(bool on);
// The lines shown may not be what the emulator holds (a write given up while another process held
// it): the next key wait that watches the view draws them again, once the emulator is free.
void DrawViewAgain();
// After an operation that wrote bytes the editor drew itself, changes the record's change count
// before it: the lines shown stay current if they were, and are not read again for it.
void KeepViewAfterOwnWrite(uint64_t changes);
void WriteDumpHeader();
// The character column's rule: 0x20..0x7F as themselves, everything else '.'.
uint8_t DumpCharacter(uint8_t value);

}  // namespace kavlo
