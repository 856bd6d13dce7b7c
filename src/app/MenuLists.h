// The menu lists of the interactive face, the bar and the two pull-downs with their help lines,
// and what they keep for the run: FileMenu and OptionMenu change as they are used (the stored
// choice in their header, the Option captions).
#pragma once

#include "screen/Menus.h"

namespace kavlo {

extern MenuList MainMenuBar;
extern MenuList FileMenu;
extern const HelpLineList FileHelp;
extern MenuList OptionMenu;
extern const HelpLineList OptionHelp;

}  // namespace kavlo
