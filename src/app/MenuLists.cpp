#include "app/MenuLists.h"

#include "loaders/FileFormats.h"

namespace kavlo {

MenuList MainMenuBar = {
    {5, " * * "},        {3, "   Help  "},    {15, "   File   "},
    {30, "    Edit   "}, {49, "   Option  "}, {65, "    Quit    "},
};

MenuList FileMenu = {
    {5, "1"},          {2, "   Load   "}, {3, "   Save   "},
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

MenuList OptionMenu = {
    {5, "1"},
    {2, PortCaptions[1]},
    {3, LoadMethodCaptions[0].caption},
    {4, FileFormats[0].caption},
    {5, VerifyCaptions[0]},
    {6, " Exit          "},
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
