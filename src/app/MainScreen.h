// The interactive face: title lines, the menu bar over the memory view, and the menu loop.
#pragma once

#include <cstdint>

#include "screen/CursorShape.h"

namespace kavlo {

extern int MainChoice;  // 1 Help, 2 File, 3 Edit, 4 Option, 5 Quit

// What a command tells the menu loop: stay on the bar's entry (closed mode), or move the bar one
// entry left or right and open what it reaches (open mode).
constexpr int MenuMoveStay = 0, MenuMoveLeft = -1, MenuMoveRight = 1;
extern CursorLines SavedCursorShape;  // the cursor from before, which the editor types under

void RunMainScreen();

}  // namespace kavlo
