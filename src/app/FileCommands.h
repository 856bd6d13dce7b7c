// The File menu: Load, Save, Fill and Shell until Exit, Esc, Left or Right; the memory view is
// redrawn once when it closes if a command changed emulator memory.
#pragma once

namespace kavlo {

void RunFileMenu(int& move);
void RunDosShell();

}  // namespace kavlo
