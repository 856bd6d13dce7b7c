// The link's register sequences, written once: a write and a read of one byte as the states of
// the port's pins, made through a PinWriter (platform/ports/PortAccess.h) that hands each to
// whatever runs them - the simulator's device model inline, a backend's run of states, or the
// queue of a batching port.
#pragma once

#include <cstdint>

#include "link/EmulatorLink.h"

namespace kavlo {

// The states of each operation: a write is 148 register writes; a read 170 and 8 samples.
constexpr unsigned WriteStates = 148;
constexpr unsigned ReadStates = 178;
constexpr unsigned ReadSamples = 8;

// The busy pauses, in no-operation instructions, that follow some accesses.
constexpr uint8_t Pause = 4;
constexpr uint8_t LongPause = 8;
constexpr uint8_t HalfPause = 2;

// Eight frame clocks, bit 7 first; each bit travels as its complement on data bit 0, and f rides
// on data bit 1 of the first clock.
template <typename Pins>
inline void ShiftOutByte(Pins& pins, uint8_t b, uint8_t f) {
  for (int k = 7; k >= 0; --k) {
    uint8_t bit = static_cast<uint8_t>((~b >> k) & 1u);
    uint8_t line1 = k == 7 ? static_cast<uint8_t>(f << 1) : 0;
    pins.Data(static_cast<uint8_t>(bit | line1));
    pins.Control(0x03, Pause);
    pins.Control(0x00);
  }
}

// 24 clocks on control bit 0; the first carries the complements of address bits 16 and 17.
template <typename Pins>
inline void ShiftOutBankBit(Pins& pins, uint8_t h) {
  pins.Data(static_cast<uint8_t>(~h & 0x03u));
  pins.Control(0x01, Pause);
  pins.Control(0x00);
  for (int i = 2; i <= 24; ++i) {
    pins.Data(0x03);
    pins.Control(0x01, Pause);
    pins.Control(0x00);
  }
}

template <typename Pins>
inline void SendAddressFrame(Pins& pins, EmulatorAddress address, uint8_t byte) {
  auto a = static_cast<uint32_t>(address);
  ShiftOutByte(pins, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>((a >> 16) & 1u));
  ShiftOutByte(pins, static_cast<uint8_t>(a), 0);
  ShiftOutByte(pins, byte, 0);
  pins.Control(0x02);  // latch
  pins.Control(0x00);
  ShiftOutBankBit(pins, static_cast<uint8_t>(a >> 16));
}

template <typename Pins>
inline void WriteSequence(Pins& pins, uint8_t value, EmulatorAddress address) {
  SendAddressFrame(pins, address, value);
  pins.Control(0x04, LongPause);  // write strobe
  pins.Control(0x08);
}

// The byte is the eight samples, the first its bit 7: each sample before its clock, 08 to 09.
template <typename Pins>
inline void ReadSequence(Pins& pins, EmulatorAddress address) {
  SendAddressFrame(pins, address, 0x00);
  pins.Control(0x00, Pause);
  pins.Data(0x02, HalfPause);
  pins.Control(0x00);
  pins.Data(0x00);
  pins.Data(0x02);
  pins.Control(0x0A, Pause);
  pins.Control(0x08);
  for (unsigned i = 0; i < ReadSamples; ++i) {
    pins.Sample();
    pins.Control(0x08);
    pins.Control(0x09);
  }
  pins.Control(0x08);
}

}  // namespace kavlo
