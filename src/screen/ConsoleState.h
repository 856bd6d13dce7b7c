// The console's window, cursor and text attribute as one value, so that a piece that draws
// somewhere else on the screen gives them back as it found them. Made by KeepConsoleState, which
// fills every field.
#pragma once

#include <cstdint>

#include "platform/dos/Console.h"

namespace kavlo {

struct ConsoleState {
  ConsoleWindow window;
  int x, y;  // the cursor, in the window
  uint8_t attribute;
};

ConsoleState KeepConsoleState();
// The window first, then the cursor in it, then the attribute.
void RestoreConsoleState(const ConsoleState& state);

}  // namespace kavlo
