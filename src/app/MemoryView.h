// The memory view: 16 lines of 16 bytes with address, hex and characters, read from the device
// every time it is drawn.
#pragma once

#include <cstdint>

#include "link/EmulatorLink.h"

namespace kavlo {

void ShowDumpPage(EmulatorAddress address);
void DrawDumpLines(EmulatorAddress start);
void WriteDumpHeader();
// The character column's rule: 0x20..0x7F as themselves, everything else '.'.
uint8_t DumpCharacter(uint8_t value);

}  // namespace kavlo
