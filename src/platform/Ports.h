// Printer ports LPT1..LPT3 and the register access the link relies on. Each port is one entry of
// a small table chosen by the KAVLO_PORTS setting; PortOut and PortIn reach the entry whose base
// word w gives the address w, w + 1 or w + 2. An address of no port is never driven.
#pragma once

#include <cstdint>
#include <string>

#include "platform/SimulatedEmulator.h"

namespace kavlo {

enum class PortKind : uint8_t { None, Absent, Simulated, Parallel };

struct PrinterPort {
  PortKind kind = PortKind::None;
  uint16_t base = 0;        // the BIOS word: 0 when no port stands at this position
  std::string name;         // what KAVLO_PORTS or the port scan called it
  SimulatedEmulator sim;    // the device model (Simulated)
  void* parallel = nullptr; // the libieee1284 port (Parallel)
  bool claimed = false;
};

extern PrinterPort PrinterPorts[3];

// True when no KAVLO_PORTS was set and no real port was found, so that LPT1 is the simulator.
extern bool SimulatorStoodIn;

// Builds the port table from KAVLO_PORTS (or the real ports found). On failure returns false
// with a one-line message for stderr in error.
bool SetupPorts(const char* setting, std::string& error);

// Gives back claimed real ports; runs at exit.
void ReleasePorts();

void ParallelOut(PrinterPort& port, uint16_t reg, uint8_t value);
uint8_t ParallelIn(PrinterPort& port, uint16_t reg);

inline PrinterPort* FindPort(uint16_t address) {
  for (PrinterPort& port : PrinterPorts) {
    if (port.kind != PortKind::None && static_cast<uint16_t>(address - port.base) < 3) return &port;
  }
  return nullptr;
}

inline void PortOut(uint16_t address, uint8_t value) {
  PrinterPort* port = FindPort(address);
  if (port == nullptr) return;
  uint16_t reg = static_cast<uint16_t>(address - port->base);
  if (port->kind == PortKind::Simulated) {
    port->sim.Out(reg, value);
  } else if (port->kind == PortKind::Parallel) {
    ParallelOut(*port, reg, value);
  }
}

inline uint8_t PortIn(uint16_t address) {
  PrinterPort* port = FindPort(address);
  if (port == nullptr) return 0xFF;
  uint16_t reg = static_cast<uint16_t>(address - port->base);
  if (port->kind == PortKind::Simulated) return port->sim.In(reg);
  if (port->kind == PortKind::Parallel) return ParallelIn(*port, reg);
  return 0xFF;  // nothing attached: the lines float high
}

// A busy pause of n no-operation instructions; no timer, no system call.
inline void BusyPause(int n) {
  for (int i = 0; i < n; ++i) asm volatile("nop");
}

}  // namespace kavlo
