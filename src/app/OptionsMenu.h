// The Options menu: port, load method, file type and verification, each stepped by Enter and
// shown in its caption.
#pragma once

namespace kavlo {

void RunOptionsMenu(int& move);
void CyclePort();
void CycleLoadMethod();
void CycleFileType();
void ToggleVerify();
// Every caption from its setting now, the port's from the LPTn whose BIOS word is the chosen one.
void ShowOptionCaptions();

}  // namespace kavlo
