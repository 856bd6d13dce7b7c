// Printer ports LPT1..LPT3 and the register access the link relies on. Each port is one entry of
// a small table chosen by the KAVLO_PORTS setting; PortOut and PortIn reach the entry whose base
// word w gives the address w, w + 1 or w + 2. An address of no port is never driven.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/SimulatedEmulator.h"

namespace kavlo {

// A port reached through calls: a real printer port, or a test's recording fake.
// Why a real port could not be claimed.
struct PortRefusal {
  std::string device;   // /dev/parport0
  bool denied = false;  // no permission; otherwise busy or not openable
};

// A port reached through calls: a real printer port, or a test's recording fake.
struct PortBackend {
  virtual ~PortBackend() = default;
  virtual void Out(uint16_t reg, uint8_t value) = 0;  // reg 0 data, 2 control
  virtual uint8_t In(uint16_t reg) = 0;               // reg 1 status
  // Takes the port for this process; a port that needs no claim says yes.
  virtual bool Claim(PortRefusal&) { return true; }
  // Forgets an earlier refusal, so that the next access or claim tries again.
  virtual void ForgetRefusal() {}
};

// The simulator is a kind of its own so that its register accesses stay inline.
enum class PortKind : uint8_t { None, Absent, Simulated, Backend };

struct PrinterPort {
  PortKind kind = PortKind::None;
  uint16_t base = 0;               // the BIOS word: 0 when no port stands at this position
  std::string name;                // what KAVLO_PORTS or the port scan called it
  SimulatedEmulator sim;           // Simulated
  PortBackend* backend = nullptr;  // Backend
  uint32_t paceNanos = 0;          // Simulated: how long the device takes per register access
  uint64_t paceDue = 0;            // when the device is ready for the next access
};

// Waits, busily, until a paced simulated device is ready for its next register access.
void PaceAccess(PrinterPort& port);

extern PrinterPort PrinterPorts[3];

// A real printer port of this machine, as the port scan found it.
struct FoundPort {
  std::string name;        // parport0
  std::string device;      // /dev/parport0
  unsigned long base = 0;  // I/O address, 0 when the system does not tell
  PortBackend* backend = nullptr;
};

// True when no KAVLO_PORTS was set and no real port was found, so that LPT1 is the simulator.
extern bool SimulatorStoodIn;

// Builds the port table from KAVLO_PORTS, or from the real ports found when it is not set. The
// whole setting is checked before any memory file is made. On failure returns false with a
// one-line message for stderr in error.
bool SetupPorts(const char* setting, const std::vector<FoundPort>& found, std::string& error);

// True when path names the same file (device and inode) as the memory file of a simulated port.
bool IsSimulatedMemoryFile(const std::string& path);

// Ends the program with the reason when a simulated port's memory file was deleted or cut short
// since it was opened, as nothing written to it would last.
void CheckMemoryFiles();

// True when path names the memory file of a simulated port (the same device and inode).
bool IsSimulatedMemoryFile(const std::string& path);

// Gives back claimed real ports; runs at exit.
void ReleasePorts();

// Claims the real port that address belongs to before its first byte moves (other kinds need
// no claim). A refused port reads as absent until RetryRefusedPorts.
bool ClaimPortAt(uint16_t address, PortRefusal& refusal);
void RetryRefusedPorts();
// The one line for stderr that says what stands in the way and how to fix it.
std::string RefusalMessage(const PortRefusal& refusal);

// The port an address belongs to, or nullptr. The port found last is tried first: a
// transaction stays on one port.
PrinterPort* FindPortSlow(uint16_t address);
extern PrinterPort* LastPort;

inline PrinterPort* FindPort(uint16_t address) {
  PrinterPort* port = LastPort;
  if (static_cast<uint16_t>(address - port->base) < 3 && port->kind != PortKind::None) return port;
  return FindPortSlow(address);
}

inline void PortOut(uint16_t address, uint8_t value) {
  PrinterPort* port = FindPort(address);
  if (port == nullptr) return;
  uint16_t reg = static_cast<uint16_t>(address - port->base);
  if (port->kind == PortKind::Simulated) {
    if (port->paceNanos != 0) PaceAccess(*port);
    port->sim.Out(reg, value);
  } else if (port->kind == PortKind::Backend) {
    port->backend->Out(reg, value);
  }
}

inline uint8_t PortIn(uint16_t address) {
  PrinterPort* port = FindPort(address);
  if (port == nullptr) return 0xFF;
  uint16_t reg = static_cast<uint16_t>(address - port->base);
  if (port->kind == PortKind::Simulated) {
    if (port->paceNanos != 0) PaceAccess(*port);
    return port->sim.In(reg);
  }
  if (port->kind == PortKind::Backend) return port->backend->In(reg);
  return 0xFF;  // nothing attached: the lines float high
}

// Register access for one transaction. A sequence written against PortOut and PortIn runs with
// the access that fits its port: the simulator's registers inline, any other port (a paced
// simulator among them) through the calls above. The choice is one branch per transaction, not one
// per access.
struct SimulatedRegisters {
  SimulatedEmulator* sim;
  uint16_t base;
  void PortOut(uint16_t address, uint8_t value) const {
    sim->Out(static_cast<uint16_t>(address - base), value);
  }
  uint8_t PortIn(uint16_t address) const { return sim->In(static_cast<uint16_t>(address - base)); }
};

struct AnyRegisters {
  void PortOut(uint16_t address, uint8_t value) const { kavlo::PortOut(address, value); }
  uint8_t PortIn(uint16_t address) const { return kavlo::PortIn(address); }
};

// Runs sequence(registers) for the port of the addresses first..last. The simulator runs a
// transaction on a local copy of its registers, which the compiler keeps in machine registers.
template <typename Sequence>
inline auto RunOnPort(uint16_t first, uint16_t last, Sequence sequence) {
  PrinterPort* port = FindPort(first);
  if (port != nullptr && port->kind == PortKind::Simulated && port->paceNanos == 0 &&
      static_cast<uint16_t>(last - port->base) < 3) {
    SimulatedEmulator local = port->sim;
    SimulatedRegisters registers{&local, port->base};
    if constexpr (std::is_void_v<decltype(sequence(registers))>) {
      sequence(registers);
      port->sim = local;
    } else {
      auto result = sequence(registers);
      port->sim = local;
      return result;
    }
  } else {
    return sequence(AnyRegisters{});
  }
}

// A busy pause of n no-operation instructions; no timer, no system call.
inline void BusyPause(int n) {
  for (int i = 0; i < n; ++i) asm volatile("nop");
}

}  // namespace kavlo
