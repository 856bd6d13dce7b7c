// The port table: what stands at LPT1..LPT3, each position a base word and the backend its
// register accesses reach. Only the port set-up, the BIOS words and the link's register access
// read it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ports/EmulatorHold.h"
#include "platform/ports/Ports.h"
#include "platform/ports/SimulatedPort.h"

namespace kavlo {

// The backend of a position with nothing attached: writes go nowhere, reads float high.
struct AbsentDevice final : PortBackend {};
extern AbsentDevice NothingAttached;

struct PrinterPort {
  uint16_t base = 0;                        // the BIOS word: 0 when no port stands here
  std::string name;                         // what KAVLO_PORTS or the port scan called it
  std::string device;                       // a real port's device, /dev/parport0
  PortBackend* backend = &NothingAttached;  // where the register accesses go
  SimulatedPort sim;  // a simulator entry's backend; it holds the memory file, whatever backend
                      // a test puts in its place
  EmulatorHold hold;  // the record of the emulator here and the lock taken for an operation
};

extern PrinterPort PrinterPorts[3];

// The port whose BIOS word is word, looked up once when a port is chosen. A word of no port,
// 0 among them, gives an entry of its own with nothing attached.
PrinterPort& PortWithBase(uint16_t word);

}  // namespace kavlo
