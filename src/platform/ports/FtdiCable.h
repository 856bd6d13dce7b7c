// The emulator on an FTDI chip's bit-bang pins through libftdi1, with the fixed cable: pins 0 and
// 1 data bits 0 and 1, pins 2 to 5 control bits 0 to 3, pin 6 (an input) status bit 7, each at
// the level a printer port's connector carries for the same register value. The chip runs in
// synchronous bit-bang mode, one pin state per access time, and the link hands it long runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ports/Ports.h"

namespace kavlo {

// The time each pin state holds when an entry gives none.
constexpr uint32_t DefaultFtdiStateNanos = 1000;

// Checks the device string of an ftdi:DEVICE entry (libftdi's forms d:BUS/ADDR, i:VID:PID,
// i:VID:PID:INDEX, s:VID:PID:SERIAL) without looking for the adapter; false with the line for
// stderr in error.
bool CheckFtdiDevice(const std::string& device, std::string& error);

// A backend for the adapter named by device ("" for the first adapter with FTDI's own ids), each
// state held stateNanos; it lasts until the program ends. identity is what the emulator is known
// by: "ftdi:" and the adapter's serial number, else "ftdi:d:BUS/ADDR"; "" when no such adapter
// is plugged in now (the backend then refuses its claims with the reason).
PortBackend* MakeFtdiCable(const std::string& device, uint32_t stateNanos, std::string& identity);

// An FTDI adapter plugged in, as kavlo --ports shows it.
struct FtdiAdapter {
  std::string serial;       // "" when it has none, or it cannot be read (no permission)
  std::string description;  // the product's own name: "FT232R USB UART"
  std::string busAddress;   // d:BUS/ADDR
  std::string entry;        // the KAVLO_PORTS entry that names it: ftdi:s:0x0403:0x6001:SERIAL
  bool denied = false;      // it cannot be opened to read its strings: no permission
};

// The adapters with FTDI's own ids, in the order of the bus; trouble says why they cannot be
// listed, "" when they can.
std::vector<FtdiAdapter> FindFtdiAdapters(std::string& trouble);

}  // namespace kavlo
