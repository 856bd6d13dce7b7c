// The interactive face: title lines, the menu bar over the memory view, and the menu loop.
#pragma once

#include <cstdint>

#include "screen/CursorShape.h"

namespace kavlo {

extern int MainChoice;  // 1 Help, 2 File, 3 Edit, 4 Option, 5 Quit
extern int MenuMove;    // 0 stay, -1 or +1 move the bar (open mode), 3 quit
extern uint8_t SavedTextAttr;
extern CursorLines SavedCursorShape;

// The console window a command runs in: screen columns 2..80, rows 5..24.
void SetWorkWindow();

void RunMainScreen();

}  // namespace kavlo
