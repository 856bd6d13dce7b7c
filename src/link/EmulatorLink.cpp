#include "link/EmulatorLink.h"

#include "link/PortSet.h"
#include "platform/Ports.h"

namespace kavlo {

namespace {

inline void Pause() { BusyPause(4); }
inline void LongPause() { BusyPause(8); }
inline void HalfPause() { BusyPause(2); }

inline void Data(uint8_t value) { PortOut(DataPort, value); }
inline void Control(uint8_t value) { PortOut(ControlPort, value); }

// Eight frame clocks, bit 7 first; each bit travels as its complement on data bit 0, and f rides
// on data bit 1 of the first clock.
inline void ShiftOutByte(uint8_t b, uint8_t f) {
  for (int k = 7; k >= 0; --k) {
    uint8_t bit = static_cast<uint8_t>((~b >> k) & 1u);
    uint8_t line1 = k == 7 ? static_cast<uint8_t>(f << 1) : 0;
    Data(static_cast<uint8_t>(bit | line1));
    Control(0x03);
    Pause();
    Control(0x00);
  }
}

// 24 clocks on control bit 0; the first carries the complements of address bits 16 and 17.
inline void ShiftOutBankBit(uint8_t h) {
  Data(static_cast<uint8_t>(~h & 0x03u));
  Control(0x01);
  Pause();
  Control(0x00);
  for (int i = 2; i <= 24; ++i) {
    Data(0x03);
    Control(0x01);
    Pause();
    Control(0x00);
  }
}

inline void SendAddressFrame(EmulatorAddress address, uint8_t byte) {
  uint32_t a = static_cast<uint32_t>(address);
  ShiftOutByte(static_cast<uint8_t>(a >> 8), static_cast<uint8_t>((a >> 16) & 1u));
  ShiftOutByte(static_cast<uint8_t>(a), 0);
  ShiftOutByte(byte, 0);
  Control(0x02);  // latch
  Control(0x00);
  ShiftOutBankBit(static_cast<uint8_t>(a >> 16));
}

}  // namespace

void WriteEmulatorByte(uint8_t value, EmulatorAddress address) {
  SendAddressFrame(address, value);
  Control(0x04);  // write strobe
  LongPause();
  Control(0x08);
}

uint8_t ReadEmulatorByte(EmulatorAddress address) {
  SendAddressFrame(address, 0x00);
  Control(0x00);
  Pause();
  Data(0x02);
  HalfPause();
  Control(0x00);
  Data(0x00);
  Data(0x02);
  Control(0x0A);
  Pause();
  Control(0x08);
  uint8_t result = 0;
  for (int i = 0; i < 8; ++i) {
    uint8_t status = PortIn(StatusPort);
    result = static_cast<uint8_t>((result << 1) | ((status >> 7) & 1u));
    Control(0x08);
    Control(0x09);
  }
  Control(0x08);
  return result;
}

}  // namespace kavlo
