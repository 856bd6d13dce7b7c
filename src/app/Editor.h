// The byte editor: a page of emulator memory laid out like the memory view, a cursor over the
// hex bytes, paging, Alt-A to jump, and two typed hex digits written to the device at once.
#pragma once

#include <cstdint>

#include "link/EmulatorLink.h"

namespace kavlo {

void RunEditScreen(int& move);
void DrawEditorPage(EmulatorAddress& address);
void EditByte(uint8_t& key);

}  // namespace kavlo
