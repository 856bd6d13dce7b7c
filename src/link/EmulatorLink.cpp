#include "link/EmulatorLink.h"

#include "link/EmulatorTurn.h"
#include "link/PortSet.h"
#include "link/RecordKeeping.h"
#include "platform/ports/PortAccess.h"

namespace kavlo {

namespace {

inline void Pause() {
  BusyPause(4);
}
inline void LongPause() {
  BusyPause(8);
}
inline void HalfPause() {
  BusyPause(2);
}

// The chosen port's data, status and control registers, through the access that fits it.
template <typename Io>
struct Registers {
  Io io;
  void Data(uint8_t value) const { io.PortOut(DataRegister, value); }
  void Control(uint8_t value) const { io.PortOut(ControlRegister, value); }
  uint8_t Status() const { return io.PortIn(StatusRegister); }
};

// Eight frame clocks, bit 7 first; each bit travels as its complement on data bit 0, and f rides
// on data bit 1 of the first clock.
template <typename R>
inline void ShiftOutByte(const R& r, uint8_t b, uint8_t f) {
  for (int k = 7; k >= 0; --k) {
    uint8_t bit = static_cast<uint8_t>((~b >> k) & 1u);
    uint8_t line1 = k == 7 ? static_cast<uint8_t>(f << 1) : 0;
    r.Data(static_cast<uint8_t>(bit | line1));
    r.Control(0x03);
    Pause();
    r.Control(0x00);
  }
}

// 24 clocks on control bit 0; the first carries the complements of address bits 16 and 17.
template <typename R>
inline void ShiftOutBankBit(const R& r, uint8_t h) {
  r.Data(static_cast<uint8_t>(~h & 0x03u));
  r.Control(0x01);
  Pause();
  r.Control(0x00);
  for (int i = 2; i <= 24; ++i) {
    r.Data(0x03);
    r.Control(0x01);
    Pause();
    r.Control(0x00);
  }
}

template <typename R>
inline void SendAddressFrame(const R& r, EmulatorAddress address, uint8_t byte) {
  auto a = static_cast<uint32_t>(address);
  ShiftOutByte(r, static_cast<uint8_t>(a >> 8), static_cast<uint8_t>((a >> 16) & 1u));
  ShiftOutByte(r, static_cast<uint8_t>(a), 0);
  ShiftOutByte(r, byte, 0);
  r.Control(0x02);  // latch
  r.Control(0x00);
  ShiftOutBankBit(r, static_cast<uint8_t>(a >> 16));
}

template <typename R>
inline void WriteSequence(const R& r, uint8_t value, EmulatorAddress address) {
  SendAddressFrame(r, address, value);
  r.Control(0x04);  // write strobe
  LongPause();
  r.Control(0x08);
}

template <typename R>
inline uint8_t ReadSequence(const R& r, EmulatorAddress address) {
  SendAddressFrame(r, address, 0x00);
  r.Control(0x00);
  Pause();
  r.Data(0x02);
  HalfPause();
  r.Control(0x00);
  r.Data(0x00);
  r.Data(0x02);
  r.Control(0x0A);
  Pause();
  r.Control(0x08);
  uint8_t result = 0;
  for (int i = 0; i < 8; ++i) {
    uint8_t status = r.Status();
    result = static_cast<uint8_t>((result << 1) | ((status >> 7) & 1u));
    r.Control(0x08);
    r.Control(0x09);
  }
  r.Control(0x08);
  return result;
}

// The record's index of an address: the device ignores the bits above 16.
uint32_t RecordIndex(EmulatorAddress address) {
  return static_cast<uint32_t>(address) & 0x1FFFFu;
}

// Flattened: the whole transaction, device model included, becomes one straight run of code.
[[gnu::flatten]] void WriteTransaction(uint8_t value, EmulatorAddress address) {
  RunOnPort(*ChosenPort,
            [&](auto io) { WriteSequence(Registers<decltype(io)>{io}, value, address); });
}

[[gnu::flatten]] uint8_t ReadTransaction(EmulatorAddress address) {
  return RunOnPort(*ChosenPort,
                   [&](auto io) { return ReadSequence(Registers<decltype(io)>{io}, address); });
}

}  // namespace

void WriteEmulatorByte(uint8_t value, EmulatorAddress address) {
  if (!EmulatorTaken()) {
    if (!TakeEmulator("writing", TurnMode::Outside)) return;
    WriteEmulatorByte(value, address);
    GiveBackEmulator();
    return;
  }
  uint32_t a = RecordIndex(address);
  if (SkipWrite(a, value)) return;
  BeforeWrite(a);
  WriteTransaction(value, address);
  AfterWrite(a, value);
}

uint8_t ReadEmulatorByte(EmulatorAddress address) {
  if (!EmulatorTaken()) {
    if (!TakeEmulator("reading", TurnMode::Outside)) return 0xFF;
    uint8_t value = ReadEmulatorByte(address);
    GiveBackEmulator();
    return value;
  }
  uint32_t a = RecordIndex(address);
  uint8_t value = 0;
  if (SkippedRead(a, value)) return value;
  value = ReadTransaction(address);
  AfterRead(a, value);
  return value;
}

}  // namespace kavlo
