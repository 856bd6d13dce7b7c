// What the Load and Save dialogs share: their box over the memory view and their key prompts.
#pragma once

#include <cstdint>
#include <string>

#include "screen/ScreenAreas.h"

namespace kavlo {

// Saves the cells under the box, draws it with its title and sets the 3-line text window; while
// it is open, the memory view beneath it is drawn into saved. Close gives the cells back.
void OpenFileDialogBox(AreaBuffer& saved, const std::string& title);
void CloseFileDialogBox(AreaBuffer& saved);

// Waits for one key press and gives its key value; an extended key is one press, never Esc.
int WaitForKeyPress();

}  // namespace kavlo
