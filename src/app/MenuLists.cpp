#include "app/MenuLists.h"

namespace kavlo {

MenuList MainMenuBar = {
    {0, " * * "},        {3, "   Help  "},    {15, "   File   "},
    {30, "    Edit   "}, {49, "   Option  "}, {65, "    Quit    "},
};

MenuList FileMenu = {
    {0, "1"},          {2, "   Load   "}, {3, "   Save   "},
    {4, "   Fill   "}, {5, "   Shell  "}, {6, "   Exit   "},
};

// Help lines are padded to 76 characters so that each covers the one before.
const HelpLineList FileHelp = {
    "",
    " : Load file from disk to KAVLO                                             ",
    " : Save data from KAVLO to disk                                             ",
    " : Fill range of memory with byte                                           ",
    " : Shell to DOS                                                             ",
    " : Return to main menu                                                      ",
};

// The captions of the port and the settings come from ShowOptionCaptions at start-up.
MenuList OptionMenu = {
    {0, "1"}, {2, ""}, {3, ""}, {4, ""}, {5, ""}, {6, " Exit          "},
};

const HelpLineList OptionHelp = {
    "",
    " : Press enter to select LPT1,LPT2,LPT3                                     ",
    " : Press enter to select Load method (Odd,Even,All)                         ",
    " : Press enter to select File type (Binary,Intel hex,S-hex)                 ",
    " : Verify while loading file yes/no                                         ",
    " : Return main menu                                                         ",
};

}  // namespace kavlo
