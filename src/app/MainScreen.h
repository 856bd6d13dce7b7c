// The interactive face: title lines, the menu bar over the memory view, and the menu loop.
#pragma once

#include <cstdint>

#include "screen/CursorShape.h"

namespace kavlo {

extern int MainChoice;  // 1 Help, 2 File, 3 Edit, 4 Option, 5 Quit

extern int MenuMove;  // one of the moves below

// What a command tells the menu loop through MenuMove: stay on the bar's entry (closed mode),
// move the bar one entry left or right and open what it reaches (open mode), or end the loop.
constexpr int MenuMoveStay = 0, MenuMoveLeft = -1, MenuMoveRight = 1, MenuMoveQuit = 3;
extern uint8_t SavedTextAttr;         // the attribute the screen is cleared in at the end
extern CursorLines SavedCursorShape;  // the cursor from before, which the editor types under

void RunMainScreen();

}  // namespace kavlo
