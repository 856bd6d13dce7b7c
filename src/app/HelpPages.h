// The Help command: the EPROM type diagrams, then the command-line usage; Esc puts the screen
// back as it was.
#pragma once

namespace kavlo {

void RunHelpPages();

}  // namespace kavlo
