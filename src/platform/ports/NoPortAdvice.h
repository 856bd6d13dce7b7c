// What to tell a user on whose machine the port scan found no printer port.
#pragma once

#include <string>

namespace kavlo {

// One line for stderr: what stands in the way and what to do. Where the kernel's parport driver
// shows a port (under root: sys/class/parport, sys/bus/parport/devices or proc/sys/dev/parport)
// that has no device node dev/parportN, the ppdev module is missing; otherwise the ways to a port
// or to the simulated emulator. root is the folder the system's files hang from, "/" but in tests.
std::string NoPortAdvice(const std::string& root);

// Whether the kernel's ppdev module, through which printer ports are reached, is loaded (root as
// above).
bool PpdevLoaded(const std::string& root);

}  // namespace kavlo
