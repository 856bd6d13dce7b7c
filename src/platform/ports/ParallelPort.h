// Real printer ports through libieee1284: found by name, claimed exclusively at the first
// register access, released at exit.
#pragma once

#include <string>
#include <vector>

#include "platform/ports/Ports.h"

struct parport_list;

namespace kavlo {

// The ports of the library's list whose device the kernel offers (present says which), each
// with a backend that lasts until the program ends. FindRealPorts scans with it.
std::vector<FoundPort> TakeRealPorts(const parport_list& list,
                                     bool (*present)(const std::string& device));

// The real ports of this machine that the kernel's parport driver offers, in the library's
// order.
const std::vector<FoundPort>& FindRealPorts();
void ReleaseRealPorts();

}  // namespace kavlo
