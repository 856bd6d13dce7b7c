// A simulated emulator that stores one chosen address wrongly, for verify failures.
#pragma once

#include "TestWorld.h"

namespace kavlo::test {

struct FaultyEmulator : PortBackend {
  SimulatedEmulator& device;
  uint32_t badAddress;
  explicit FaultyEmulator(SimulatedEmulator& d, uint32_t bad) : device(d), badAddress(bad) {}
  explicit FaultyEmulator(SimulatedPort& port, uint32_t bad) : FaultyEmulator(port.device, bad) {}
  void Out(uint16_t reg, uint8_t value) override {
    device.Out(reg, value);
    if (reg == ControlRegister && value == 0x04 && (device.address & 0x1FFFF) == badAddress) {
      device.memory[badAddress] ^= 0x5A;
    }
  }
  uint8_t In(uint16_t reg) override { return device.In(reg); }
};

// The same fault behind a port that batches, as a USB cable does.
struct BatchingFaultyEmulator : FaultyEmulator {
  using FaultyEmulator::FaultyEmulator;
  bool Batches() const override { return true; }
};

// Puts the fault on LPT1 of a TestWorld, over its simulated memory.
inline void InstallFault(FaultyEmulator& fault) {
  TestWorld::Attach(fault);
}

}  // namespace kavlo::test
