// The printer-port link: one complete bit-serial transaction writes or reads one byte of
// emulator memory. Addresses are EmulatorAddress values; bits 0..16 are sent, bit 17 rides on
// data bit 1 of the first bank clock, higher bits are not sent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavlo {

using EmulatorAddress = int32_t;

// The emulator's memory: 128 KiB, addresses 0 to TopAddress.
constexpr uint32_t MemorySize = 0x20000;
constexpr EmulatorAddress TopAddress = 0x1FFFF;

// On a port that batches (a USB cable), a write is queued and goes out with the next read, when
// the queue is full, or when the operation ends; a read runs what is queued with it. Outside any
// operation each takes a turn of its own; where the emulator cannot be taken, LinkFailed says so,
// the write goes nowhere and the read gives FF, which is no byte of the emulator's.
void WriteEmulatorByte(uint8_t value, EmulatorAddress address);
uint8_t ReadEmulatorByte(EmulatorAddress address);

// Reads count addresses into bytes, in order: on a batching port in long runs, else byte by byte
// as ReadEmulatorByte does, with the same results. Where the emulator cannot be taken, the bytes
// are left as they were.
void ReadEmulatorBytes(const EmulatorAddress* addresses, size_t count, uint8_t* bytes);
// The count addresses from first up.
void ReadEmulatorBlock(EmulatorAddress first, size_t count, uint8_t* bytes);
// Whether the chosen port batches.
bool EmulatorBatches();
// Puts out the writes a batching port has queued; the end of an operation does it.
void FlushEmulatorWrites();

}  // namespace kavlo
