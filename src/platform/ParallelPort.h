// Real printer ports through libieee1284: found by name, claimed exclusively at the first
// register access, released at exit.
#pragma once

#include <string>
#include <vector>

#include "platform/Ports.h"

namespace kavlo {

// The real ports of this machine that the kernel's parport driver offers, in the library's
// order.
const std::vector<FoundPort>& FindRealPorts();
void ReleaseRealPorts();

}  // namespace kavlo
