// Register access for the transactions of the link, on a port resolved when it was chosen. A
// sequence written against PortOut and PortIn of a port's registers runs with the access that fits
// its backend: the simulator's registers inline, any other backend (a paced simulator among them)
// through its calls. The choice is one branch per transaction, not one per access.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/ports/PortTable.h"

namespace kavlo {

// The registers of a transaction's port, by PortRegister: the simulator's device model, called
// directly, or the port's backend.
struct DeviceRegisters {
  SimulatedEmulator* device;
  void PortOut(uint16_t reg, uint8_t value) const { device->Out(reg, value); }
  uint8_t PortIn(uint16_t reg) const { return device->In(reg); }
};

struct BackendRegisters {
  PortBackend* backend;
  void PortOut(uint16_t reg, uint8_t value) const { backend->Out(reg, value); }
  uint8_t PortIn(uint16_t reg) const { return backend->In(reg); }
};

// Runs sequence(registers) on port. An unpaced simulator, still the port's own backend, runs a
// transaction on a local copy of its registers, which the compiler keeps in machine registers.
template <typename Sequence>
inline auto RunOnPort(PrinterPort& port, Sequence sequence) {
  if (port.backend == &port.sim && port.sim.pace.nanos == 0) {
    SimulatedEmulator local = port.sim.device;
    DeviceRegisters registers{&local};
    if constexpr (std::is_void_v<decltype(sequence(registers))>) {
      sequence(registers);
      port.sim.device = local;
    } else {
      auto result = sequence(registers);
      port.sim.device = local;
      return result;
    }
  } else {
    return sequence(BackendRegisters{port.backend});
  }
}

// A busy pause of n no-operation instructions; no timer, no system call.
inline void BusyPause(int n) {
  for (int i = 0; i < n; ++i) asm volatile("nop");
}

}  // namespace kavlo
