// Real printer ports through libieee1284: found by name, claimed exclusively at the first
// register access, released at exit.
#pragma once

#include <string>
#include <vector>

#include "platform/Ports.h"

namespace kavlo {

struct FoundPort {
  std::string name;        // parport0
  std::string device;      // /dev/parport0
  unsigned long base = 0;  // I/O address, 0 when the system does not tell
  PortBackend* backend = nullptr;
};

// The real ports of this machine that the kernel's parport driver offers, in the library's
// order.
const std::vector<FoundPort>& FindRealPorts();
void ReleaseRealPorts();

}  // namespace kavlo
