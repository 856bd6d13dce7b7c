// The printer-port link: one complete bit-serial transaction writes or reads one byte of
// emulator memory. Addresses are EmulatorAddress values; bits 0..16 are sent, bit 17 rides on
// data bit 1 of the first bank clock, higher bits are not sent.
#pragma once

#include <cstdint>

namespace kavlo {

using EmulatorAddress = int32_t;

void WriteEmulatorByte(uint8_t value, EmulatorAddress address);
uint8_t ReadEmulatorByte(EmulatorAddress address);

}  // namespace kavlo
