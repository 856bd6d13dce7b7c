// The console's window, cursor and text attribute as one value, so that a piece that draws
// somewhere else on the screen gives them back as it found them.
#pragma once

#include <cstdint>

#include "platform/dos/Console.h"

namespace kavlo {

struct ConsoleState {
  ConsoleWindow window;
  int x = 1, y = 1;  // the cursor, in the window
  uint8_t attribute = 0;
};

ConsoleState KeepConsoleState();
// The window first, then the cursor in it, then the attribute.
void RestoreConsoleState(const ConsoleState& state);

}  // namespace kavlo
