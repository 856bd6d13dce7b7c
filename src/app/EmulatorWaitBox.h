// How the menu program waits for an emulator another process holds: a box that says for what,
// Esc to give the command up, and the box gone once the emulator is had; a refused real port is
// told in a box of its own.
#pragma once

#include "platform/ports/Ports.h"

namespace kavlo {

void SetupMenuWait();

// The refusal's box, until a key is struck.
void ShowPortRefusal(const PortRefusal& refusal);

}  // namespace kavlo
