// What the libftdi1 stand-in shares with the tests: where each modelled adapter keeps the memory
// of the emulator on its cable and its counts, and the record of those counts.
#pragma once

#include <cstdint>
#include <string>

namespace kavlo::test {

// The stand-in models at most this many adapters, ftdi0 to ftdi3.
constexpr int FtdiStandInAdapterCount = 4;

// Counts and state of one adapter, kept in a shared file mapping so that they outlive the
// process that made them. Times are on the adapter's virtual clock, which never sleeps.
struct FtdiStandInCounts {
  uint64_t finds = 0;         // ftdi_usb_find_all calls that listed this adapter
  uint64_t opens = 0;         // opens that succeeded
  uint64_t openFailures = 0;  // opens refused (permission, busy, gone)
  uint64_t closes = 0;
  uint64_t transfers = 0;        // USB bulk transfers, both ways
  uint64_t writeTransfers = 0;   // bulk OUT transfers (host to chip)
  uint64_t readTransfers = 0;    // bulk IN transfers (chip to host)
  uint64_t roundTrips = 0;       // reads and control requests that waited for the chip
  uint64_t controlRequests = 0;  // ftdi_set_*, ftdi_read_pins, purges, resets
  uint64_t states = 0;           // bytes the chip put out on its pins
  uint64_t samples = 0;          // pin samples taken in synchronous bit-bang mode
  uint64_t bytesRead = 0;        // samples handed to the program
  uint64_t virtualNs = 0;        // the adapter's virtual clock
  uint64_t dataWithControl = 0;  // states that changed a data line and a control line at once
  uint64_t refusedWrites = 0;    // writes the chip could not take before the USB time-out
  uint64_t baudrate = 0;         // last argument of ftdi_set_baudrate
  uint64_t statePs = 0;          // time of one pin state, in picoseconds
  uint64_t mode = 0;             // the chip's bit mode (BITMODE_*)
  uint64_t directionMask = 0;    // the chip's direction mask (1 = output)
  uint64_t latencyTimer = 16;    // last latency timer set, in ms
  uint64_t open = 0;             // 1 while a process has the adapter open
  uint64_t openPid = 0;          // that process
  uint64_t pins = 0xFF;          // the pin levels now (1 = high)
  uint64_t latch = 0xFF;         // the output latch, driven on the pins set as outputs
  uint64_t unplugged = 0;        // 1 once the adapter was pulled during a transfer
  // The emulator's own registers, which live on while programs come and go.
  uint64_t emulator[8] = {};
};

// STANDIN_DIR names the folder; adapter n keeps the emulator's memory in ftdiN.bin (131072
// bytes) and its counts in ftdiN.counts.
inline std::string FtdiMemoryPath(const std::string& dir, int n) {
  return dir + "/ftdi" + std::to_string(n) + ".bin";
}
inline std::string FtdiCountsPath(const std::string& dir, int n) {
  return dir + "/ftdi" + std::to_string(n) + ".counts";
}
// While this file exists, another program holds adapter n: opens fail as busy.
inline std::string FtdiHeldPath(const std::string& dir, int n) {
  return dir + "/ftdi" + std::to_string(n) + ".held";
}
// While this file exists, adapter n is not plugged in.
inline std::string FtdiUnpluggedPath(const std::string& dir, int n) {
  return dir + "/ftdi" + std::to_string(n) + ".unplugged";
}

}  // namespace kavlo::test
