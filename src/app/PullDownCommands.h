// The loop the File and Options menus share: a pull-down under the menu bar whose items run
// commands until Exit, Esc, Left or Right.
#pragma once

#include <span>

#include "app/ScreenLayout.h"
#include "screen/Menus.h"

namespace kavlo {

using MenuCommand = void (*)();

// Enter on item n runs commands[n - 1]; Enter on a later item (Exit) closes the menu. Gives the
// move for the menu bar: MenuMoveLeft after Left, MenuMoveRight after Right, else MenuMoveStay.
int RunPullDownCommands(const PullDownPlace& place, MenuList& menu, const HelpLineList& help,
                        std::span<const MenuCommand> commands);

}  // namespace kavlo
