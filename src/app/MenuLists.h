// The menu lists of the interactive face, the bar and the two pull-downs with their help lines,
// and what they keep for the run: FileMenu and OptionMenu change as they are used (the stored
// choice in their header, the Option captions).
#pragma once

#include "loaders/LoadResult.h"
#include "screen/Menus.h"

namespace kavlo {

// The Options menu's caption for each value of its settings; the file types' stand in their
// FileFormats rows.
inline constexpr const char* PortCaptions[] = {
    " Port     none ", " Port     LPT1 ", " Port     LPT2 ", " Port     LPT3 "};  // by n of LPTn
struct LoadMethodCaption {
  LoadMethodCode method;
  const char* caption;
};
// In the order Enter steps through them, the start-up value first.
inline constexpr LoadMethodCaption LoadMethodCaptions[] = {
    {AllBytes, " Load      All "}, {OddBytes, " Load      Odd "}, {EvenBytes, " Load     Even "}};
inline constexpr const char* VerifyCaptions[] = {" Verify     No ", " Verify    Yes "};

extern MenuList MainMenuBar;
extern MenuList FileMenu;
extern const HelpLineList FileHelp;
extern MenuList OptionMenu;
extern const HelpLineList OptionHelp;

}  // namespace kavlo
