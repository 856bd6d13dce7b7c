// The menus of the interactive face: the bar and the two pull-downs with their help lines.
// FileMenu and OptionMenu change at run time (stored choice, Option captions).
#pragma once

#include "screen/Menus.h"

namespace kavlo {

extern MenuList MainMenuBar;
extern MenuList FileMenu;
extern const HelpLineList FileHelp;
extern MenuList OptionMenu;
extern const HelpLineList OptionHelp;

}  // namespace kavlo
