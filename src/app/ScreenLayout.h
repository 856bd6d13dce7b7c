// Where the interactive face draws: every window, box and area of its screens, named for what it
// holds. Windows are 1-based screen columns and rows; boxes are positions in the window they are
// drawn in; areas count columns from 0 and rows from 1, as the area operations take them.
#pragma once

#include "platform/dos/Console.h"
#include "screen/Frames.h"
#include "screen/ScreenAreas.h"

namespace kavlo {

// Windows.
constexpr ConsoleWindow WholeScreen{1, 1, 80, 25};
constexpr ConsoleWindow WorkWindow{2, 5, 80, 24};    // where a command runs
constexpr ConsoleWindow MenuWindow{2, 5, 79, 24};    // a pull-down's commands, after each one
constexpr ConsoleWindow EditorWindow{2, 7, 79, 23};  // the editor's 16 lines
constexpr ConsoleWindow FileDialogText{29, 10, 76, 12};
constexpr ConsoleWindow FillDialogWindow{1, 5, 78, 24};

// The main screen: the bar on row 3 with the frame under it to row 24, in the whole screen (the
// bar draws the frame, the editor draws it again); the blue of rows 3..24; the memory view's
// area inside the frame; the blue the editor starts on.
constexpr BoxRect MenuBarPlace{1, 3, 80, 24};
constexpr BoxRect ViewFrame{1, 4, 80, 24};
constexpr AreaRect MainScreenShade{1, 3, 79, 24};
constexpr AreaRect ViewArea{1, 4, 80, 23};
constexpr AreaRect EditorShade{1, 5, 80, 22};

// The help pages' blue page, the work area without its last row.
constexpr AreaRect HelpPage{1, 5, 78, 23};

// A dialog box: the cells it saves and gives back (box and shadow), the box, and its shadow.
struct DialogPlace {
  AreaRect saved, box, shadow;
};
constexpr DialogPlace FileDialog{{27, 9, 77, 14}, {27, 9, 76, 13}, {28, 10, 77, 14}};
constexpr FrameRect FileDialogFrame{28, 9, 50, 5};
constexpr int FileDialogTitleColumn = 46;  // on the frame's top line
constexpr DialogPlace FillDialogPlace{{31, 9, 69, 14}, {31, 9, 67, 13}, {32, 10, 69, 14}};
constexpr FrameRect FillDialogFrame{33, 9, 35, 5};
constexpr AreaRect FillDialogForm{33, 10, 65, 12};  // inside the frame, blanked for each range
constexpr DialogPlace GoToAddressPlace{{23, 11, 47, 14}, {23, 11, 45, 13}, {24, 12, 47, 14}};
constexpr BoxRect GoToAddressBox{24, 5, 44, 7};  // in the editor window

// A pull-down menu: its frame in the work window, and the screen cells saved while it is open.
struct PullDownPlace {
  BoxRect frame;
  AreaRect saved;
};
constexpr PullDownPlace FileMenuPlace{{13, 1, 24, 7}, {13, 5, 29, 12}};
constexpr PullDownPlace OptionMenuPlace{{47, 1, 63, 7}, {47, 5, 65, 12}};

}  // namespace kavlo
