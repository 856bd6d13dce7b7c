// kavlo --ports: every port kavlo can see on this machine, each with the KAVLO_PORTS entry that
// names it.
#pragma once

namespace kavlo {

// The list on stdout: printer ports (and whether the ppdev module is loaded), FTDI adapters,
// GPIO chips and the simulated emulator.
void ShowPorts();

}  // namespace kavlo
