// The printer-port link: one complete bit-serial transaction writes or reads one byte of
// emulator memory. Addresses are EmulatorAddress values; bits 0..16 are sent, bit 17 rides on
// data bit 1 of the first bank clock, higher bits are not sent.
#pragma once

#include <cstdint>

namespace kavlo {

using EmulatorAddress = int32_t;

// The emulator's memory: 128 KiB, addresses 0 to TopAddress.
constexpr uint32_t MemorySize = 0x20000;
constexpr EmulatorAddress TopAddress = 0x1FFFF;

void WriteEmulatorByte(uint8_t value, EmulatorAddress address);
uint8_t ReadEmulatorByte(EmulatorAddress address);

}  // namespace kavlo
